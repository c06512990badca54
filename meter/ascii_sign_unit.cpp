// The FS9922 chip family: 14 bytes, a sign ('+' or '-'), four ASCII digits
// ("?0:?" for an overload), a space, the decimal point's position ('0', '1',
// '2' or '4'), four status bytes, the bar graph byte, CR LF.
#include "meter/display_reading.h"
#include "meter/units.h"

#include <algorithm>
#include <array>

namespace ampertrace::meter
{

namespace
{

// The chip's packet, by byte.
constexpr std::size_t kSignByte = 0, kFirstDigitByte = 1, kSpaceByte = 5, kPointByte = 6;
constexpr std::size_t kStatus1 = 7, kStatus2 = 8, kStatus3 = 9, kStatus4 = 10, kBarByte = 11;
constexpr std::uint8_t kCr = 0x0D, kLf = 0x0A;
// Status byte 1. Bits 6 and 7 are always clear.
constexpr std::uint8_t kBarNegative = 0x01, kHold = 0x02, kRel = 0x04, kAc = 0x08, kDc = 0x10,
                       kAuto = 0x20, kStatus1Unused = 0xC0;
// Status byte 2 (bits 0, 6 and 7 are the maker's own; bit 3 is auto power off).
constexpr std::uint8_t kNano = 0x02, kLowBattery = 0x04, kMin = 0x10, kMax = 0x20;
// Status byte 3 (bit 0 is the maker's own).
constexpr std::uint8_t kPercent = 0x02, kDiode = 0x04, kBeep = 0x08, kMega = 0x10, kKilo = 0x20,
                       kMilli = 0x40, kMicro = 0x80;
// Status byte 4.
constexpr std::uint8_t kFahrenheit = 0x01, kCelsius = 0x02, kFarad = 0x04, kHertz = 0x08,
                       kHfe = 0x10, kOhm = 0x20, kAmpere = 0x40, kVolt = 0x80;

constexpr int kDigits = 4;
constexpr int kRangeCounts = 6000;
constexpr std::array<std::uint8_t, kDigits> kOverloadDigits{'?', '0', ':', '?'};
// The bar graph byte the encoder sends: one segment a hundred counts, up to 60
// (the decoder does not read it).
constexpr int kCountsPerBarSegment = 100, kBarSegments = 60;

// The decimal point byte: digits after the point, or -1 for a byte that is none of them.
int decimalsOf(std::uint8_t point)
{
    switch (point) {
    case '0':
        return 0; // 1234
    case '1':
        return 3; // 1.234
    case '2':
        return 2; // 12.34
    case '4':
        return 1; // 123.4
    default:
        return -1;
    }
}

std::uint8_t pointByteOf(int decimals)
{
    constexpr std::array<std::uint8_t, 4> kPointBytes{'0', '4', '2', '1'};
    return kPointBytes[static_cast<std::size_t>(decimals)];
}

bool isDigitOrOverloadMark(std::uint8_t byte)
{
    return (byte >= '0' && byte <= '9') || byte == '?' || byte == ':';
}

class AsciiSignUnit final : public Unit
{
public:
    Framing framing() const override { return Framing::Content; }

    bool looksLike(const MeterFrame &frame) const override
    {
        if (frame[12] != kCr || frame[13] != kLf)
            return false;
        if (frame[kSignByte] != '+' && frame[kSignByte] != '-')
            return false;
        for (std::size_t i = 0; i < kDigits; ++i)
            if (!isDigitOrOverloadMark(frame[kFirstDigitByte + i]))
                return false;
        return frame[kSpaceByte] == ' ' && decimalsOf(frame[kPointByte]) >= 0 &&
               (frame[kStatus1] & kStatus1Unused) == 0;
    }

    std::optional<Reading> decode(const MeterFrame &frame) const override
    {
        if (!looksLike(frame))
            return std::nullopt;
        Display display;
        display.digits = kDigits;
        if (std::equal(kOverloadDigits.begin(), kOverloadDigits.end(),
                       frame.begin() + kFirstDigitByte)) {
            display.overload = true;
        } else {
            std::int32_t counts = 0;
            for (std::size_t i = 0; i < kDigits; ++i) {
                const std::uint8_t digit = frame[kFirstDigitByte + i];
                if (digit < '0' || digit > '9')
                    return std::nullopt;
                counts = counts * 10 + (digit - '0');
            }
            display.counts = counts;
        }
        display.decimals = decimalsOf(frame[kPointByte]);
        display.negative = frame[kSignByte] == '-';

        const std::uint8_t s1 = frame[kStatus1], s2 = frame[kStatus2], s3 = frame[kStatus3],
                           s4 = frame[kStatus4];
        // A transistor's gain is no unit the readings' consumers know: refused.
        if (bitSet(s4, kHfe))
            return std::nullopt;
        const UnitRow *row = unitOf({.nano = bitSet(s2, kNano),
                                     .micro = bitSet(s3, kMicro),
                                     .milli = bitSet(s3, kMilli),
                                     .kilo = bitSet(s3, kKilo),
                                     .mega = bitSet(s3, kMega),
                                     .volt = bitSet(s4, kVolt),
                                     .ampere = bitSet(s4, kAmpere),
                                     .ohm = bitSet(s4, kOhm),
                                     .farad = bitSet(s4, kFarad),
                                     .hertz = bitSet(s4, kHertz),
                                     .percent = bitSet(s3, kPercent),
                                     .celsius = bitSet(s4, kCelsius),
                                     .fahrenheit = bitSet(s4, kFahrenheit),
                                     .diode = bitSet(s3, kDiode),
                                     .beep = bitSet(s3, kBeep)});
        if (!row)
            return std::nullopt;
        display.function = row->function;
        display.unit = row->unit;

        display.hold = bitSet(s1, kHold);
        display.rel = bitSet(s1, kRel);
        display.ac = bitSet(s1, kAc);
        display.dc = bitSet(s1, kDc);
        display.autoRange = bitSet(s1, kAuto);
        display.lowBattery = bitSet(s2, kLowBattery);
        display.min = bitSet(s2, kMin);
        display.max = bitSet(s2, kMax);
        // The bar is drawn from the value against the range's counts: the
        // bar graph byte is not read, its scale being no part of the packet table.
        return readingOf(display, *row, kRangeCounts, Bar::FromValue);
    }

    std::optional<MeterFrame> encode(const Display &display) const override
    {
        const UnitRow *row = findUnit(display.function, display.unit);
        if (!row || display.decimals < 0 || display.decimals > 3)
            return std::nullopt;
        if (!display.overload && (display.counts < 0 || display.counts > 9999))
            return std::nullopt;

        MeterFrame frame{};
        frame[kSignByte] = display.negative ? '-' : '+';
        if (display.overload) {
            std::copy(kOverloadDigits.begin(), kOverloadDigits.end(),
                      frame.begin() + kFirstDigitByte);
        } else {
            std::int32_t rest = display.counts;
            for (std::size_t i = kDigits; i-- > 0; rest /= 10)
                frame[kFirstDigitByte + i] = static_cast<std::uint8_t>('0' + rest % 10);
        }
        frame[kSpaceByte] = ' ';
        frame[kPointByte] = pointByteOf(display.decimals);

        const auto bitIf = [](bool on, std::uint8_t bit) { return on ? bit : std::uint8_t{0}; };
        frame[kStatus1] = static_cast<std::uint8_t>(
            bitIf(display.negative, kBarNegative) | bitIf(display.hold, kHold) |
            bitIf(display.rel, kRel) | bitIf(display.ac, kAc) | bitIf(display.dc, kDc) |
            bitIf(display.autoRange, kAuto));
        frame[kStatus2] = static_cast<std::uint8_t>(
            bitIf(row->prefix == Prefix::Nano, kNano) | bitIf(display.lowBattery, kLowBattery) |
            bitIf(display.min, kMin) | bitIf(display.max, kMax));
        frame[kStatus3] = static_cast<std::uint8_t>(
            bitIf(row->base == BaseUnit::Percent, kPercent) |
            bitIf(row->function == Function::Diode, kDiode) |
            bitIf(row->function == Function::Continuity, kBeep) |
            bitIf(row->prefix == Prefix::Mega, kMega) | bitIf(row->prefix == Prefix::Kilo, kKilo) |
            bitIf(row->prefix == Prefix::Milli, kMilli) |
            bitIf(row->prefix == Prefix::Micro, kMicro));
        frame[kStatus4] = static_cast<std::uint8_t>(
            bitIf(row->base == BaseUnit::Fahrenheit, kFahrenheit) |
            bitIf(row->base == BaseUnit::Celsius, kCelsius) |
            bitIf(row->base == BaseUnit::Farad, kFarad) |
            bitIf(row->base == BaseUnit::Hertz, kHertz) | bitIf(row->base == BaseUnit::Ohm, kOhm) |
            bitIf(row->base == BaseUnit::Ampere, kAmpere) |
            bitIf(row->base == BaseUnit::Volt, kVolt));
        const int segments = display.overload ? 0 : display.counts / kCountsPerBarSegment;
        frame[kBarByte] =
            static_cast<std::uint8_t>(segments < kBarSegments ? segments : kBarSegments);
        frame[12] = kCr;
        frame[13] = kLf;
        return frame;
    }
};

} // namespace

const Unit &asciiSignUnit()
{
    static const AsciiSignUnit unit;
    return unit;
}

} // namespace ampertrace::meter
