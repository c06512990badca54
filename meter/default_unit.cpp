// Our own meter: its frames are found by the pauses between them (the link
// aligns on them) and decoded by decodeFrame, exactly as ever.
#include "decoder/decode_frame.h"
#include "decoder/frame_fields.h"
#include "decoder/function_code.h"
#include "decoder/function_table.h"
#include "meter/units.h"

namespace ampertrace::meter
{

namespace
{

constexpr int kRangeCodes = 16;
constexpr int kDigits = 5;

bool has(std::uint8_t byte, std::uint8_t bit)
{
    return (byte & bit) != 0;
}

// Our meter's function code for `function` in `unit`; -1 for none.
int functionCodeOf(Function function, std::string_view unit)
{
    switch (function) {
    case Function::Voltage:
        return functionCodeValue(FunctionCode::Voltage);
    case Function::Current:
        if (unit == "uA")
            return functionCodeValue(FunctionCode::Microampere);
        if (unit == "mA")
            return functionCodeValue(FunctionCode::Milliampere);
        return functionCodeValue(FunctionCode::ManualCurrent);
    case Function::Resistance:
        return functionCodeValue(FunctionCode::Resistance);
    case Function::Continuity:
        return functionCodeValue(FunctionCode::Continuity);
    case Function::Diode:
        return functionCodeValue(FunctionCode::Diode);
    case Function::Capacitance:
        return functionCodeValue(FunctionCode::Capacitance);
    case Function::Frequency:
    case Function::DutyCycle:
        return functionCodeValue(FunctionCode::Frequency);
    case Function::Temperature:
        break;
    }
    return -1;
}

class DefaultUnit final : public Unit
{
public:
    Framing framing() const override { return Framing::Pauses; }

    // Any 14 bytes decode; these are the frames the meter itself sends:
    // digits 0 to 9 and codes that name a range of its table. Having no marks,
    // it fits many 14 bytes that are none of its frames (fourteen zeros among
    // them): the pauses between frames and the speed tell more.
    bool looksLike(const MeterFrame &frame) const override
    {
        using namespace frame_bits;
        for (int i = 0; i < kDigits; ++i)
            if ((frame[static_cast<std::size_t>(kFirstDigitByte + i)] & 0x0F) > 9)
                return false;
        const FunctionSelection selection = selectFunction(
            frame[kFunctionByte] & 0x0F, frame[kRangeByte] & 0x0F, has(frame[10], kFrequency),
            has(frame[7], kDuty), has(frame[11], kAltCurrent));
        return selection.row != nullptr;
    }

    std::optional<Reading> decode(const MeterFrame &frame) const override
    {
        return decodeFrame(frame);
    }

    std::optional<MeterFrame> encode(const Display &display) const override
    {
        FrameFields fields;
        fields.functionCode = functionCodeOf(display.function, display.unit);
        fields.dutyFlag = display.function == Function::DutyCycle;
        if (fields.functionCode < 0)
            return std::nullopt;
        fields.rangeCode = -1;
        for (int range = 0; range < kRangeCodes && fields.rangeCode < 0; ++range) {
            const RangeRow *row =
                selectFunction(fields.functionCode, range, false, fields.dutyFlag, false).row;
            if (row && row->unitText == display.unit && row->decimals == display.decimals)
                fields.rangeCode = range;
        }
        if (fields.rangeCode < 0 || display.counts < 0 || display.counts > 99999)
            return std::nullopt;
        std::int32_t rest = display.overload ? 0 : display.counts;
        for (int i = kDigits - 1; i >= 0; --i, rest /= 10)
            fields.digits[static_cast<std::size_t>(i)] = static_cast<int>(rest % 10);
        fields.overloadFlag = display.overload;
        fields.negativeFlag = display.negative;
        fields.relFlag = display.rel;
        fields.minFlag = display.min;
        fields.maxFlag = display.max;
        fields.autoFlag = display.autoRange;
        fields.acFlag = display.ac;
        fields.dcFlag = display.dc;
        fields.holdFlag = display.hold;
        return encodeFrame(fields);
    }
};

} // namespace

const Unit &defaultUnit()
{
    static const DefaultUnit unit;
    return unit;
}

} // namespace ampertrace::meter
