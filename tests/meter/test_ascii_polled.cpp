// The asking family (ascii-polled): lines as the public write-ups of the
// 14-character protocol give them: characters 0-1 the function (DC, AC, OH,
// DI, FR, CA, TE), 2 a space, 3-8 the value with its sign, 9-12 the unit, 13
// CR; sent once for each request byte 'D'. Units come in either letter case
// ("MOhm", "KOHM"); 'C' and 'F' name degrees. The overload's text is not
// given by a table: the meters show "O.L" with or without its point moved.
#include "tests/meter/frame_cases.h"

#include <array>

namespace ampertrace::meter
{
namespace
{

using testing::checkCase;
using testing::checkRefused;
using testing::FrameCase;
using testing::polledFrame;
using testing::RefusedCase;

const Family &asciiPolled()
{
    return testing::family("ascii-polled");
}

TEST(AsciiPolled, EveryFunctionUnitAndPointOfTheLine)
{
    const FrameCase cases[] = {
        {"DC, V, three decimals: 1.234 V",
         polledFrame("DC  1.234   V"),
         {.function = Function::Voltage, .unit = "V", .counts = 1234, .decimals = 3, .dc = true},
         "Voltage",
         "1.234",
         "4.000V"},
        {"the sign before the number: -0.123 V",
         polledFrame("DC -0.123   V"),
         {.function = Function::Voltage,
          .unit = "V",
          .counts = 123,
          .decimals = 3,
          .negative = true,
          .dc = true},
         "Voltage",
         "-0.123",
         "4.000V"},
        {"AC, one decimal: 230.5 V",
         polledFrame("AC  230.5   V"),
         {.function = Function::Voltage, .unit = "V", .counts = 2305, .decimals = 1, .ac = true},
         "Voltage",
         "230.5",
         "400.0V"},
        {"mV, two decimals: 12.34 mV",
         polledFrame("DC  12.34  mV"),
         {.function = Function::Voltage, .unit = "mV", .counts = 1234, .decimals = 2, .dc = true},
         "Voltage",
         "12.34",
         "40.00mV"},
        {"OH and Ohm: 123.4 Ohm",
         polledFrame("OH  123.4 Ohm"),
         {.function = Function::Resistance, .unit = "\u03A9", .counts = 1234, .decimals = 1},
         "ohm",
         "123.4"},
        {"kOhm filling the unit's four places: 1.234 kOhm",
         polledFrame("OH  1.234kOhm"),
         {.function = Function::Resistance, .unit = "k\u03A9", .counts = 1234, .decimals = 3},
         "ohm",
         "1.234"},
        {"MOhm: 0.123 MOhm",
         polledFrame("OH  0.123MOhm"),
         {.function = Function::Resistance, .unit = "M\u03A9", .counts = 123, .decimals = 3},
         "ohm",
         "0.123"},
        {"a unit in capitals: KOHM",
         polledFrame("OH  1.234KOHM"),
         {.function = Function::Resistance, .unit = "k\u03A9", .counts = 1234, .decimals = 3},
         "ohm",
         "1.234",
         "",
         std::nullopt,
         false},
        {"a unit in small letters: mohm is megohms",
         polledFrame("OH  0.123mohm"),
         {.function = Function::Resistance, .unit = "M\u03A9", .counts = 123, .decimals = 3},
         "ohm",
         "0.123",
         "",
         std::nullopt,
         false},
        {"DI: 0.512 V",
         polledFrame("DI  0.512   V"),
         {.function = Function::Diode, .unit = "V", .counts = 512, .decimals = 3},
         "Diode",
         "0.512"},
        {"CA and nF: 47.00 nF",
         polledFrame("CA  47.00  nF"),
         {.function = Function::Capacitance, .unit = "nF", .counts = 4700, .decimals = 2},
         "Capacitance",
         "47.00",
         "100.00nF"},
        {"CA and uF: 1.000 uF",
         polledFrame("CA  1.000  uF"),
         {.function = Function::Capacitance, .unit = "uF", .counts = 1000, .decimals = 3},
         "Capacitance",
         "1.000"},
        {"CA and mF: 0.999 mF",
         polledFrame("CA  0.999  mF"),
         {.function = Function::Capacitance, .unit = "mF", .counts = 999, .decimals = 3},
         "Capacitance",
         "0.999"},
        {"FR and Hz, no point: 1234 Hz",
         polledFrame("FR   1234  Hz"),
         {.function = Function::Frequency, .unit = "Hz", .counts = 1234},
         "Frequency",
         "1234",
         "4000Hz"},
        {"FR and kHz: 1.000 kHz",
         polledFrame("FR  1.000 kHz"),
         {.function = Function::Frequency, .unit = "kHz", .counts = 1000, .decimals = 3},
         "Frequency",
         "1.000"},
        {"FR and MHz: 1.234 MHz",
         polledFrame("FR  1.234 MHz"),
         {.function = Function::Frequency, .unit = "MHz", .counts = 1234, .decimals = 3},
         "Frequency",
         "1.234"},
        {"five digits: 12345 Hz",
         polledFrame("FR  12345  Hz"),
         {.function = Function::Frequency, .unit = "Hz", .counts = 12345, .digits = 5},
         "Frequency",
         "12345",
         "100000Hz"},
        {"four decimals: .1234 V",
         polledFrame("DC  .1234   V"),
         {.function = Function::Voltage, .unit = "V", .counts = 1234, .decimals = 4, .dc = true},
         "Voltage",
         ".1234"},
        {"TE and C: 23 degC",
         polledFrame("TE     23   C"),
         {.function = Function::Temperature, .unit = "\u00B0C", .counts = 23, .digits = 2},
         "Temperature",
         "23",
         "4000\u00B0C"},
        {"TE and F, the sign apart: -40 degF",
         polledFrame("TE -   40   F"),
         {.function = Function::Temperature,
          .unit = "\u00B0F",
          .counts = 40,
          .digits = 2,
          .negative = true},
         "Temperature",
         "-40"},
        {"TE and F, the sign at the digits: -40 degF",
         polledFrame("TE    -40   F"),
         {.function = Function::Temperature,
          .unit = "\u00B0F",
          .counts = 40,
          .digits = 2,
          .negative = true},
         "Temperature",
         "-40",
         "",
         std::nullopt,
         false},
        {"DC and uA: 123.4 uA",
         polledFrame("DC  123.4  uA"),
         {.function = Function::Current, .unit = "uA", .counts = 1234, .decimals = 1, .dc = true},
         "uA Current",
         "123.4"},
        {"DC and mA: 39.99 mA",
         polledFrame("DC  39.99  mA"),
         {.function = Function::Current, .unit = "mA", .counts = 3999, .decimals = 2, .dc = true},
         "mA Current",
         "39.99"},
        {"AC and A: 1.234 A",
         polledFrame("AC  1.234   A"),
         {.function = Function::Current, .unit = "A", .counts = 1234, .decimals = 3, .ac = true},
         "A Current",
         "1.234"},
        {"O.L: overload on V",
         polledFrame("DC    O.L   V"),
         {.function = Function::Voltage, .unit = "V", .overload = true, .dc = true},
         "Voltage",
         ".OL",
         "4000V"},
        {"-O.L: overload below zero",
         polledFrame("DC -  O.L   V"),
         {.function = Function::Voltage,
          .unit = "V",
          .negative = true,
          .overload = true,
          .dc = true},
         "Voltage",
         ".OL"},
        {".OL: overload on MOhm",
         polledFrame("OH    .OLMOhm"),
         {.function = Function::Resistance, .unit = "M\u03A9", .overload = true},
         "ohm",
         ".OL",
         "",
         std::nullopt,
         false},
        {"0.L: overload on mV",
         polledFrame("DC    0.L  mV"),
         {.function = Function::Voltage, .unit = "mV", .overload = true, .dc = true},
         "Voltage",
         ".OL",
         "",
         std::nullopt,
         false},
    };
    for (const FrameCase &c : cases)
        checkCase(asciiPolled(), c);
}

TEST(AsciiPolled, LinesThatDoNotCheckOutAreRefused)
{
    MeterFrame noCr = polledFrame("DC  1.234   V");
    noCr[13] = ' ';
    MeterFrame withTab = polledFrame("DC  1.234   V");
    withTab[9] = '\t';
    const RefusedCase cases[] = {
        {"no CR at the end", noCr},
        {"a control character inside", withTab},
        {"no space after the function", polledFrame("DC_ 1.234   V")},
        {"transistor gain (HF)", polledFrame("HF    123    ")},
        {"a function in small letters", polledFrame("dc  1.234   V")},
        {"a unit no function has (kV)", polledFrame("DC  1.234  kV")},
        {"a unit the family does not send (%)", polledFrame("FR   50.0   %")},
        {"DC with ohms", polledFrame("DC  1.234 Ohm")},
        {"OH with volts", polledFrame("OH  1.234   V")},
        {"TE with volts", polledFrame("TE     23   V")},
        {"CA with a bare F (degrees)", polledFrame("CA  1.234   F")},
        {"DI with milliamperes", polledFrame("DI  0.512  mA")},
        {"two points", polledFrame("DC  1.2.3   V")},
        {"a letter among the digits", polledFrame("DC  12a4    V")},
        {"no number", polledFrame("DC          V")},
        {"a sign alone", polledFrame("DC    -     V")},
        {"a point with no digit after it", polledFrame("DC    12.   V")},
        {"two signs", polledFrame("DC --1.23   V")},
    };
    for (const RefusedCase &c : cases)
        checkRefused(asciiPolled(), c);
}

TEST(AsciiPolled, AMeterAnswersEachRequestByteAndNothingElse)
{
    const Family &polled = asciiPolled();
    ASSERT_TRUE(polled.request);
    EXPECT_EQ(*polled.request, 'D');
    const std::array<std::uint8_t, 5> received{'D', 'x', 'D', '\r', 'd'};
    EXPECT_EQ(framesAsked(polled, received), 2u);
    for (const Family &family : families())
        if (&family != &polled) {
            EXPECT_FALSE(family.request) << family.id << " sends by itself: nothing is sent to it";
            EXPECT_EQ(framesAsked(family, received), 0u) << family.id;
        }
}

TEST(AsciiPolled, TheEncoderRefusesWhatTheLineCannotSay)
{
    const Unit &unit = asciiPolled().unit;
    EXPECT_FALSE(unit.encode({.function = Function::Continuity, .unit = "\u03A9", .counts = 12}))
        << "no code for continuity";
    EXPECT_FALSE(unit.encode({.function = Function::DutyCycle, .unit = "%", .counts = 500}))
        << "no code for the duty cycle";
    EXPECT_FALSE(unit.encode({.function = Function::Voltage, .unit = "V", .counts = 123456}))
        << "five places for the number";
    EXPECT_FALSE(unit.encode({.function = Function::Voltage, .unit = "mA", .counts = 1}))
        << "a unit of another function";
}

} // namespace
} // namespace ampertrace::meter
