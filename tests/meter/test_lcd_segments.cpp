// The FS9721 family (lcd-segments): frames laid out by the chip's packet table
// (byte i carries i + 1 in its high nibble; bytes 1 to 8 the segments A-C and
// D-G of digits 1 to 4 with the points DP1 to DP3 and the minus; bytes 0 and 9
// to 12 the annunciators AC, DC, AUTO, RS232, u, n, k, diode, m, %, M, beep,
// F, ohm, REL, HOLD, A, V, Hz, low battery; byte 13 the maker's own bits) and
// the chip's segment lettering (A lower left, B upper left, C top, D bottom,
// E lower right, F middle, G upper right).
#include "tests/meter/frame_cases.h"

namespace ampertrace::meter
{
namespace
{

using testing::checkCase;
using testing::checkRefused;
using testing::FrameCase;
using testing::RefusedCase;

const Family &lcdSegments()
{
    return testing::family("lcd-segments");
}

TEST(LcdSegments, EveryFunctionRangePointAndFlagOfThePacketTable)
{
    const FrameCase cases[] = {
        {"V annunciator, DC and AUTO, DP1: 1.234 V",
         {0x17, 0x20, 0x35, 0x4D, 0x5B, 0x61, 0x7F, 0x82, 0x97, 0xA0, 0xB0, 0xC0, 0xD4, 0xE0},
         {.function = Function::Voltage,
          .unit = "V",
          .counts = 1234,
          .decimals = 3,
          .dc = true,
          .autoRange = true},
         "Voltage",
         "1.234",
         "4.000V"},
        {"m and V, the minus, DP3: -123.4 mV",
         {0x15, 0x28, 0x35, 0x45, 0x5B, 0x61, 0x7F, 0x8A, 0x97, 0xA0, 0xB8, 0xC0, 0xD4, 0xE0},
         {.function = Function::Voltage,
          .unit = "mV",
          .counts = 1234,
          .decimals = 1,
          .negative = true,
          .dc = true},
         "Voltage",
         "-123.4",
         "400.0mV"},
        {"AC, AUTO and HOLD: 230.5 V",
         {0x1B, 0x25, 0x3B, 0x41, 0x5F, 0x67, 0x7D, 0x8B, 0x9E, 0xA0, 0xB0, 0xC1, 0xD4, 0xE0},
         {.function = Function::Voltage,
          .unit = "V",
          .counts = 2305,
          .decimals = 1,
          .ac = true,
          .autoRange = true,
          .hold = true},
         "Voltage",
         "230.5",
         "400.0V"},
        {"k and ohm: 0.999 kOhm",
         {0x13, 0x27, 0x3D, 0x4B, 0x5F, 0x63, 0x7F, 0x83, 0x9F, 0xA2, 0xB0, 0xC4, 0xD0, 0xE0},
         {.function = Function::Resistance,
          .unit = "k\u03A9",
          .counts = 999,
          .decimals = 3,
          .autoRange = true},
         "ohm",
         "0.999",
         "4.000k\u03A9"},
        {"M and ohm with REL: 3.999 MOhm",
         {0x11, 0x21, 0x3F, 0x4B, 0x5F, 0x63, 0x7F, 0x83, 0x9F, 0xA0, 0xB2, 0xC6, 0xD0, 0xE0},
         {.function = Function::Resistance,
          .unit = "M\u03A9",
          .counts = 3999,
          .decimals = 3,
          .rel = true},
         "ohm",
         "3.999",
         "4.000M\u03A9"},
        {"ohm alone: 123.4 Ohm",
         {0x13, 0x20, 0x35, 0x45, 0x5B, 0x61, 0x7F, 0x8A, 0x97, 0xA0, 0xB0, 0xC4, 0xD0, 0xE0},
         {.function = Function::Resistance,
          .unit = "\u03A9",
          .counts = 1234,
          .decimals = 1,
          .autoRange = true},
         "ohm",
         "123.4",
         "400.0\u03A9"},
        {"beep and ohm, digit 1 blank: continuity 12.3 Ohm",
         {0x11, 0x20, 0x30, 0x40, 0x55, 0x65, 0x7B, 0x89, 0x9F, 0xA0, 0xB1, 0xC4, 0xD0, 0xE0},
         {.function = Function::Continuity,
          .unit = "\u03A9",
          .counts = 123,
          .digits = 3,
          .decimals = 1},
         "Continuity",
         "12.3",
         "400.0\u03A9"},
        {"diode and V: 0.512 V",
         {0x11, 0x27, 0x3D, 0x4B, 0x5E, 0x60, 0x75, 0x85, 0x9B, 0xA1, 0xB0, 0xC0, 0xD4, 0xE0},
         {.function = Function::Diode, .unit = "V", .counts = 512, .decimals = 3},
         "Diode",
         "0.512"},
        {"n and F, DP2: 39.99 nF",
         {0x11, 0x21, 0x3F, 0x43, 0x5F, 0x6B, 0x7F, 0x83, 0x9F, 0xA4, 0xB0, 0xC8, 0xD0, 0xE0},
         {.function = Function::Capacitance, .unit = "nF", .counts = 3999, .decimals = 2},
         "Capacitance",
         "39.99",
         "40.00nF"},
        {"u and F with low battery: 1.000 uF",
         {0x11, 0x20, 0x35, 0x4F, 0x5D, 0x67, 0x7D, 0x87, 0x9D, 0xA8, 0xB0, 0xC8, 0xD1, 0xE0},
         {.function = Function::Capacitance,
          .unit = "uF",
          .counts = 1000,
          .decimals = 3,
          .lowBattery = true},
         "Capacitance",
         "1.000"},
        {"m and F: 3.999 mF",
         {0x11, 0x21, 0x3F, 0x4B, 0x5F, 0x63, 0x7F, 0x83, 0x9F, 0xA0, 0xB8, 0xC8, 0xD0, 0xE0},
         {.function = Function::Capacitance, .unit = "mF", .counts = 3999, .decimals = 3},
         "Capacitance",
         "3.999"},
        {"Hz, DP2: 50.00 Hz",
         {0x11, 0x23, 0x3E, 0x47, 0x5D, 0x6F, 0x7D, 0x87, 0x9D, 0xA0, 0xB0, 0xC0, 0xD2, 0xE0},
         {.function = Function::Frequency, .unit = "Hz", .counts = 5000, .decimals = 2},
         "Frequency",
         "50.00",
         "100.00Hz"},
        {"Hz without a point: 3999 Hz",
         {0x13, 0x21, 0x3F, 0x43, 0x5F, 0x63, 0x7F, 0x83, 0x9F, 0xA0, 0xB0, 0xC0, 0xD2, 0xE0},
         {.function = Function::Frequency, .unit = "Hz", .counts = 3999, .autoRange = true},
         "Frequency",
         "3999",
         "4000Hz"},
        {"k and Hz: 1.000 kHz",
         {0x11, 0x20, 0x35, 0x4F, 0x5D, 0x67, 0x7D, 0x87, 0x9D, 0xA2, 0xB0, 0xC0, 0xD2, 0xE0},
         {.function = Function::Frequency, .unit = "kHz", .counts = 1000, .decimals = 3},
         "Frequency",
         "1.000"},
        {"M and Hz: 1.234 MHz",
         {0x11, 0x20, 0x35, 0x4D, 0x5B, 0x61, 0x7F, 0x82, 0x97, 0xA0, 0xB2, 0xC0, 0xD2, 0xE0},
         {.function = Function::Frequency, .unit = "MHz", .counts = 1234, .decimals = 3},
         "Frequency",
         "1.234"},
        {"%: duty cycle 50.0 %",
         {0x11, 0x20, 0x30, 0x43, 0x5E, 0x67, 0x7D, 0x8F, 0x9D, 0xA0, 0xB4, 0xC0, 0xD0, 0xE0},
         {.function = Function::DutyCycle, .unit = "%", .counts = 500, .digits = 3, .decimals = 1},
         "Duty Cycle",
         "50.0"},
        {"u and A: 123.4 uA",
         {0x15, 0x20, 0x35, 0x45, 0x5B, 0x61, 0x7F, 0x8A, 0x97, 0xA8, 0xB0, 0xC0, 0xD8, 0xE0},
         {.function = Function::Current, .unit = "uA", .counts = 1234, .decimals = 1, .dc = true},
         "uA Current",
         "123.4"},
        {"m and A: 39.99 mA",
         {0x15, 0x21, 0x3F, 0x43, 0x5F, 0x6B, 0x7F, 0x83, 0x9F, 0xA0, 0xB8, 0xC0, 0xD8, 0xE0},
         {.function = Function::Current, .unit = "mA", .counts = 3999, .decimals = 2, .dc = true},
         "mA Current",
         "39.99"},
        {"A with AC: 1.234 A",
         {0x19, 0x20, 0x35, 0x4D, 0x5B, 0x61, 0x7F, 0x82, 0x97, 0xA0, 0xB0, 0xC0, 0xD8, 0xE0},
         {.function = Function::Current, .unit = "A", .counts = 1234, .decimals = 3, .ac = true},
         "A Current",
         "1.234"},
        {"O and L in digits 2 and 3: overload on kOhm",
         {0x13, 0x20, 0x30, 0x47, 0x5D, 0x66, 0x78, 0x80, 0x90, 0xA2, 0xB0, 0xC4, 0xD0, 0xE0},
         {.function = Function::Resistance, .unit = "k\u03A9", .overload = true, .autoRange = true},
         "ohm",
         ".OL",
         "4000k\u03A9"},
        {"O and L with the minus and DP1: -OL on V",
         {0x15, 0x28, 0x30, 0x4F, 0x5D, 0x66, 0x78, 0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD4, 0xE0},
         {.function = Function::Voltage,
          .unit = "V",
          .decimals = 3,
          .negative = true,
          .overload = true,
          .dc = true},
         "Voltage",
         ".OL",
         "4.000V"},
        {"the maker's bits of byte 13 are not read: 0.000 V",
         {0x15, 0x27, 0x3D, 0x4F, 0x5D, 0x67, 0x7D, 0x87, 0x9D, 0xA0, 0xB0, 0xC0, 0xD4, 0xEF},
         {.function = Function::Voltage, .unit = "V", .counts = 0, .decimals = 3, .dc = true},
         "Voltage",
         "0.000",
         "4.000V",
         std::nullopt,
         false},
        {"digits 1 and 2 blank, no point: 12 mV",
         {0x15, 0x20, 0x30, 0x40, 0x50, 0x60, 0x75, 0x85, 0x9B, 0xA0, 0xB8, 0xC0, 0xD4, 0xE0},
         {.function = Function::Voltage, .unit = "mV", .counts = 12, .digits = 2, .dc = true},
         "Voltage",
         "12",
         "4000mV"},
    };
    for (const FrameCase &c : cases)
        checkCase(lcdSegments(), c);
}

// A copy of the 1.234 V frame with one nibble changed.
MeterFrame changed(std::size_t byte, std::uint8_t value)
{
    MeterFrame frame{0x17, 0x20, 0x35, 0x4D, 0x5B, 0x61, 0x7F,
                     0x82, 0x97, 0xA0, 0xB0, 0xC0, 0xD4, 0xE0};
    frame[byte] = value;
    return frame;
}

TEST(LcdSegments, FramesThatDoNotCheckOutAreRefused)
{
    const RefusedCase cases[] = {
        {"a byte out of its place (high nibble 5 in byte 3)", changed(3, 0x5D)},
        {"the RS232 bit clear", changed(0, 0x16)},
        {"a segment pattern that is no digit (digit 2 as 0x5C)", changed(4, 0x5C)},
        {"two decimal points (DP1 and DP2)", changed(5, 0x69)},
        {"two units (V and A)", changed(12, 0xDC)},
        {"no unit", changed(12, 0xD0)},
        {"two prefixes (u and n)", changed(9, 0xAC)},
        {"a unit no function has (k and V)", changed(9, 0xA2)},
        {"milliohms (m and ohm)",
         {0x13, 0x20, 0x35, 0x45, 0x5B, 0x61, 0x7F, 0x8A, 0x97, 0xA0, 0xB8, 0xC4, 0xD0, 0xE0}},
        {"the diode symbol without V (with ohm)",
         {0x13, 0x20, 0x35, 0x45, 0x5B, 0x61, 0x7F, 0x8A, 0x97, 0xA1, 0xB0, 0xC4, 0xD0, 0xE0}},
        {"the beep symbol without ohm (with V)", changed(10, 0xB1)},
        {"an L alone in digit 4",
         {0x17, 0x20, 0x35, 0x4D, 0x5B, 0x61, 0x7F, 0x86, 0x98, 0xA0, 0xB0, 0xC0, 0xD4, 0xE0}},
        {"a blank between digits (digit 2 blank)",
         {0x17, 0x20, 0x35, 0x48, 0x50, 0x61, 0x7F, 0x82, 0x97, 0xA0, 0xB0, 0xC0, 0xD4, 0xE0}},
        {"every digit blank",
         {0x17, 0x20, 0x30, 0x48, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD4, 0xE0}},
    };
    for (const RefusedCase &c : cases)
        checkRefused(lcdSegments(), c);
}

TEST(LcdSegments, TheEncoderLeavesOutWhatTheChipCannotShow)
{
    const Unit &unit = lcdSegments().unit;
    EXPECT_FALSE(unit.encode({.function = Function::Temperature, .unit = "\u00B0C", .counts = 23}))
        << "no degree symbol on the chip";
    EXPECT_FALSE(unit.encode({.function = Function::Voltage, .unit = "V", .counts = 12345}))
        << "four digits";
    EXPECT_FALSE(unit.encode({.function = Function::Voltage, .unit = "V", .decimals = 4}))
        << "no point before digit 1";
    // MIN and MAX are the maker's own bits: a frame without them.
    const std::optional<MeterFrame> withMax =
        unit.encode({.function = Function::Voltage, .unit = "V", .counts = 5, .max = true});
    ASSERT_TRUE(withMax);
    EXPECT_FALSE(unit.decode(*withMax)->maxFlag);
}

} // namespace
} // namespace ampertrace::meter
