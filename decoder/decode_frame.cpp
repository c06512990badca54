#include "decoder/decode_frame.h"

#include "decoder/frame_fields.h"
#include "decoder/function_code.h"
#include "decoder/function_table.h"
#include "decoder/rounding.h"

#include <cmath>
#include <cstdlib>

namespace ampertrace
{

namespace
{

constexpr int kBarSegments = 40; // segments 1 to 40 beyond the always-lit segment 0
constexpr std::size_t kDigitCount = 5;

bool bit(std::uint8_t byte, std::uint8_t mask)
{
    return (byte & mask) != 0;
}

void readFields(const MeterFrame &frame, Reading &r)
{
    using namespace frame_bits;
    r.rangeCode = frame[kRangeByte] & 0x0F;
    r.functionCode = frame[kFunctionByte] & 0x0F;

    // Each digit is a nibble used at face value, so 10 to 15 are possible.
    std::int32_t digits = 0;
    for (std::size_t i = 0; i < kDigitCount; ++i)
        digits = digits * 10 + (frame[kFirstDigitByte + i] & 0x0F);
    r.digitValue = digits;

    // Zero-padded to the display's five digits; six characters only when a
    // nibble above 9 pushes the number past 99999.
    r.digitText = std::to_string(digits);
    if (r.digitText.size() < kDigitCount)
        r.digitText.insert(0, kDigitCount - r.digitText.size(), '0');

    r.overloadFlag = bit(frame[7], kOverload);
    r.negativeFlag = bit(frame[7], kNegative);
    r.dutyFlag = bit(frame[7], kDuty);
    r.relFlag = bit(frame[8], kRel);
    r.minFlag = bit(frame[8], kMin);
    r.maxFlag = bit(frame[8], kMax);
    r.pminFlag = bit(frame[9], kPmin);
    r.pmaxFlag = bit(frame[9], kPmax);
    r.frequencyFlag = bit(frame[10], kFrequency);
    r.autoFlag = bit(frame[10], kAuto);
    r.acFlag = bit(frame[10], kAc);
    r.dcFlag = bit(frame[10], kDc);
    r.holdFlag = bit(frame[11], kHold);
    r.altCurrentFlag = bit(frame[11], kAltCurrent);

    r.value = static_cast<double>(digits);
}

// The text the meter's display shows, built from the received digits.
void buildValueText(Reading &r)
{
    const std::string &digits = r.digitText;
    const auto d = static_cast<std::size_t>(r.decimals);
    if (d >= 1 && d <= 4) {
        // Left part, point, right part; a six-character text loses the
        // characters between the two parts.
        r.valueText.reserve(8);
        r.valueText.assign(digits, 0, kDigitCount - d);
        r.valueText += '.';
        r.valueText.append(digits, digits.size() - d, d);
    } else {
        // No table row tells where the point goes: show the digits as received.
        r.valueText = digits;
    }

    // The capacitance readout shows one digit less than the meter sends.
    if (isFunction(r.functionCode, FunctionCode::Capacitance) && r.valueText.size() > kDigitCount)
        r.valueText.resize(kDigitCount);

    if (r.negativeFlag) {
        r.valueText.insert(0, 1, '-');
        r.value = -r.value; // after the clamp: a clamped negative reading is -fullScale
    }

    if (r.overloadFlag)
        r.valueText = ".OL"; // the value keeps its number and sign
}

void buildBar(Reading &r)
{
    if (r.overRange) {
        r.barLit = kBarSegments + 1;
        return;
    }
    const double n = std::fabs(roundHalfEven(r.value * kBarSegments / r.fullScale));
    if (n <= kBarSegments)
        r.barLit = static_cast<int>(n) + 1;
    else
        r.barLit.reset(); // only a frame without a row gets here; the bar stays as it was
}

} // namespace

Reading decodeFrame(const MeterFrame &frame)
{
    Reading reading;
    readFields(frame, reading);
    applyFunctionTable(reading);
    buildValueText(reading);
    buildBar(reading);
    return reading;
}

} // namespace ampertrace
