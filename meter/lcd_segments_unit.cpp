// The FS9721 chip family: 14 bytes, the high nibble of byte i is i + 1, the
// low nibbles are the LCD's segments and annunciators. No checksum: a frame is
// checked by its nibble indices, the RS232 bit, the segment patterns of its
// digits and the annunciators that must go together.
#include "meter/display_reading.h"
#include "meter/units.h"

#include <algorithm>
#include <array>

namespace ampertrace::meter
{

namespace
{

// The chip's packet table, by byte: low-nibble bits.
constexpr std::uint8_t kAc = 8, kDc = 4, kAuto = 2, kRs232 = 1;             // byte 0
constexpr std::uint8_t kNegative = 8;                                       // byte 1
constexpr std::uint8_t kPoint = 8;                                          // bytes 3, 5, 7
constexpr std::uint8_t kMicro = 8, kNano = 4, kKilo = 2, kDiode = 1;        // byte 9
constexpr std::uint8_t kMilli = 8, kPercent = 4, kMega = 2, kBeep = 1;      // byte 10
constexpr std::uint8_t kFarad = 8, kOhm = 4, kRel = 2, kHold = 1;           // byte 11
constexpr std::uint8_t kAmpere = 8, kVolt = 4, kHertz = 2, kLowBattery = 1; // byte 12
// Byte 13 holds four bits each maker uses as it likes (temperature, MIN and
// MAX on some meters): they are not read.

constexpr int kDigits = 4;
constexpr int kRangeCounts = 4000;         // 3 3/4 digits
constexpr std::size_t kFirstDigitByte = 1; // digit d: bytes 1 + 2d (segments A-C) and 2 + 2d (D-G)

// A digit's seven segments as one number: A B C from bits 2-0 of its first
// byte, then D E F G from bits 3-0 of its second (A lower left, B upper left,
// C top, D bottom, E lower right, F middle, G upper right).
constexpr int kBlank = -1, kLetterL = -2, kNotAGlyph = -3;
constexpr std::array<std::uint8_t, 10> kDigitSegments{0x7D, 0x05, 0x5B, 0x1F, 0x27,
                                                      0x3E, 0x7E, 0x15, 0x7F, 0x3F};
constexpr std::uint8_t kBlankSegments = 0x00, kLetterLSegments = 0x68;
constexpr std::uint8_t kLetterOSegments = 0x7D; // an O is a zero

constexpr std::array<std::int8_t, 128> makeGlyphs()
{
    std::array<std::int8_t, 128> glyphs{};
    for (auto &glyph : glyphs)
        glyph = kNotAGlyph;
    for (std::size_t d = 0; d < kDigitSegments.size(); ++d)
        glyphs[kDigitSegments[d]] = static_cast<std::int8_t>(d);
    glyphs[kBlankSegments] = kBlank;
    glyphs[kLetterLSegments] = kLetterL;
    return glyphs;
}
constexpr std::array<std::int8_t, 128> kGlyphs = makeGlyphs();

class LcdSegmentsUnit final : public Unit
{
public:
    Framing framing() const override { return Framing::Content; }

    bool looksLike(const MeterFrame &frame) const override
    {
        for (std::size_t i = 0; i < frame.size(); ++i)
            if (frame[i] >> 4 != static_cast<int>(i) + 1)
                return false;
        return bitSet(frame[0], kRs232); // always set while the meter sends
    }

    std::optional<Reading> decode(const MeterFrame &frame) const override
    {
        if (!looksLike(frame))
            return std::nullopt;
        Display display;

        // The digits: leading blanks, then digits; "OL" in digits 2 and 3 is an overload.
        std::array<int, kDigits> glyphs{};
        for (std::size_t d = 0; d < kDigits; ++d) {
            const int segments = ((frame[kFirstDigitByte + 2 * d] & 0x07) << 4) |
                                 (frame[kFirstDigitByte + 2 * d + 1] & 0x0F);
            glyphs[d] = kGlyphs[static_cast<std::size_t>(segments)];
            if (glyphs[d] == kNotAGlyph)
                return std::nullopt;
        }
        if (glyphs == std::array<int, kDigits>{kBlank, 0, kLetterL, kBlank}) {
            display.overload = true;
        } else {
            std::size_t first = 0;
            while (first < kDigits && glyphs[first] == kBlank)
                ++first;
            if (first == kDigits)
                return std::nullopt; // nothing shown
            std::int32_t counts = 0;
            for (std::size_t d = first; d < kDigits; ++d) {
                if (glyphs[d] < 0)
                    return std::nullopt; // a blank or an L among the digits
                counts = counts * 10 + glyphs[d];
            }
            display.counts = counts;
            display.digits = static_cast<int>(kDigits - first);
        }

        // The decimal point: before digit 2, 3 or 4, at most one.
        const bool point1 = bitSet(frame[3], kPoint), point2 = bitSet(frame[5], kPoint),
                   point3 = bitSet(frame[7], kPoint);
        if (int{point1} + int{point2} + int{point3} > 1)
            return std::nullopt;
        display.decimals = point1 ? 3 : point2 ? 2 : point3 ? 1 : 0;
        display.negative = bitSet(frame[1], kNegative);

        const UnitRow *row = unitOf({.nano = bitSet(frame[9], kNano),
                                     .micro = bitSet(frame[9], kMicro),
                                     .milli = bitSet(frame[10], kMilli),
                                     .kilo = bitSet(frame[9], kKilo),
                                     .mega = bitSet(frame[10], kMega),
                                     .volt = bitSet(frame[12], kVolt),
                                     .ampere = bitSet(frame[12], kAmpere),
                                     .ohm = bitSet(frame[11], kOhm),
                                     .farad = bitSet(frame[11], kFarad),
                                     .hertz = bitSet(frame[12], kHertz),
                                     .percent = bitSet(frame[10], kPercent),
                                     .diode = bitSet(frame[9], kDiode),
                                     .beep = bitSet(frame[10], kBeep)});
        if (!row)
            return std::nullopt;
        display.function = row->function;
        display.unit = row->unit;

        display.ac = bitSet(frame[0], kAc);
        display.dc = bitSet(frame[0], kDc);
        display.autoRange = bitSet(frame[0], kAuto);
        display.rel = bitSet(frame[11], kRel);
        display.hold = bitSet(frame[11], kHold);
        display.lowBattery = bitSet(frame[12], kLowBattery);
        return readingOf(display, *row, kRangeCounts, Bar::None);
    }

    std::optional<MeterFrame> encode(const Display &display) const override
    {
        const UnitRow *row = findUnit(display.function, display.unit);
        if (!row || row->function == Function::Temperature) // the chip has no degree symbol
            return std::nullopt;
        if (display.decimals < 0 || display.decimals > kDigits - 1)
            return std::nullopt;

        std::array<std::uint8_t, kDigits> segments{};
        if (display.overload) {
            segments = {kBlankSegments, kLetterOSegments, kLetterLSegments, kBlankSegments};
        } else {
            if (display.counts < 0 || display.counts > 9999)
                return std::nullopt;
            const int places = std::max(display.digits, digitCountOf(display.counts));
            if (places > kDigits)
                return std::nullopt;
            std::int32_t rest = display.counts;
            for (int d = kDigits - 1; d >= 0; --d, rest /= 10)
                segments[static_cast<std::size_t>(d)] =
                    d >= kDigits - places ? kDigitSegments[static_cast<std::size_t>(rest % 10)]
                                          : kBlankSegments;
        }

        MeterFrame frame{};
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<std::uint8_t>((i + 1) << 4);
        for (std::size_t d = 0; d < kDigits; ++d) {
            frame[kFirstDigitByte + 2 * d] |= static_cast<std::uint8_t>(segments[d] >> 4);
            frame[kFirstDigitByte + 2 * d + 1] |= static_cast<std::uint8_t>(segments[d] & 0x0F);
        }
        const auto set = [&frame](std::size_t byte, std::uint8_t bit, bool on) {
            if (on)
                frame[byte] |= bit;
        };
        set(0, kRs232, true);
        set(0, kAc, display.ac);
        set(0, kDc, display.dc);
        set(0, kAuto, display.autoRange);
        set(1, kNegative, display.negative);
        set(3, kPoint, display.decimals == 3);
        set(5, kPoint, display.decimals == 2);
        set(7, kPoint, display.decimals == 1);
        set(9, kMicro, row->prefix == Prefix::Micro);
        set(9, kNano, row->prefix == Prefix::Nano);
        set(9, kKilo, row->prefix == Prefix::Kilo);
        set(10, kMilli, row->prefix == Prefix::Milli);
        set(10, kMega, row->prefix == Prefix::Mega);
        set(9, kDiode, row->function == Function::Diode);
        set(10, kBeep, row->function == Function::Continuity);
        set(12, kVolt, row->base == BaseUnit::Volt);
        set(12, kAmpere, row->base == BaseUnit::Ampere);
        set(11, kOhm, row->base == BaseUnit::Ohm);
        set(11, kFarad, row->base == BaseUnit::Farad);
        set(12, kHertz, row->base == BaseUnit::Hertz);
        set(10, kPercent, row->base == BaseUnit::Percent);
        set(11, kRel, display.rel);
        set(11, kHold, display.hold);
        set(12, kLowBattery, display.lowBattery);
        return frame;
    }
};

} // namespace

const Unit &lcdSegmentsUnit()
{
    static const LcdSegmentsUnit unit;
    return unit;
}

} // namespace ampertrace::meter
