// Readings of different ranges in the base unit of their quantity: one amount
// read on two ranges gives the same number, and each range's unit names the
// quantity it measures.
#include "decoder/function_code.h"
#include "decoder/unit_scale.h"
#include "tests/support/frame_fields_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <string_view>

namespace ampertrace
{
namespace
{

using testing::decode;
using testing::fields;

// The codes come from the FunctionCode enumeration rather than literal numbers, so the cases
// follow its values.
constexpr int kVoltage = functionCodeValue(FunctionCode::Voltage);
constexpr int kResistance = functionCodeValue(FunctionCode::Resistance);
constexpr int kCapacitance = functionCodeValue(FunctionCode::Capacitance);
constexpr int kFrequency = functionCodeValue(FunctionCode::Frequency);
constexpr int kMicroampere = functionCodeValue(FunctionCode::Microampere);
constexpr int kMilliampere = functionCodeValue(FunctionCode::Milliampere);

// Converts a reading into its quantity's base unit using the scale that unitScale finds for its
// unit text. A reading without a unit text is looked up as an empty text.
double inBaseUnit(const Reading &reading)
{
    return valueInBaseUnit(reading.value, unitScale(reading.unitText.value_or("")));
}

TEST(UnitScale, OneAmountOnTwoRangesIsExactlyTheSameNumber)
{
    // Each case is one physical amount shown on two ranges with different units. For example,
    // voltage range 0 with 4 decimals reads 0.1100 V, and range 4 with 2 decimals reads 110.00 mV;
    // both are 0.11 V.
    const struct {
        const char *what;
        FrameFields a, b;
        double base;
    } cases[] = {
        {"0.1100 V and 110.00 mV", fields(kVoltage, 0, {0, 1, 1, 0, 0}),
         fields(kVoltage, 4, {1, 1, 0, 0, 0}), 0.11},
        {"0.1500 kOhm and 150.00 Ohm", fields(kResistance, 1, {0, 1, 5, 0, 0}),
         fields(kResistance, 0, {1, 5, 0, 0, 0}), 150},
        {"0.2200 MOhm and 220.00 kOhm", fields(kResistance, 4, {0, 2, 2, 0, 0}),
         fields(kResistance, 3, {2, 2, 0, 0, 0}), 220e3},
        {"21.000 nF and 0.0210 uF", fields(kCapacitance, 0, {2, 1, 0, 0, 0}),
         fields(kCapacitance, 2, {0, 0, 2, 1, 0}), 21e-9},
        {"0.2000 MHz and 200.00 kHz", fields(kFrequency, 5, {0, 2, 0, 0, 0}),
         fields(kFrequency, 4, {2, 0, 0, 0, 0}), 200e3},
        {"1000.0 uA and 1.00 mA", fields(kMicroampere, 1, {1, 0, 0, 0, 0}),
         fields(kMilliampere, 1, {0, 0, 1, 0, 0}), 1e-3},
    };
    for (const auto &c : cases) {
        const Reading a = decode(c.a);
        const Reading b = decode(c.b);
        // Without different units the equality below would hold trivially, so the test aborts
        // instead.
        ASSERT_NE(a.unitText, b.unitText) << c.what << ": two ranges of different units";
        // The two ranges must give bit-identical doubles, not merely close ones. The next line
        // then compares against the literal with a tolerance.
        EXPECT_EQ(inBaseUnit(a), inBaseUnit(b)) << c.what;
        EXPECT_DOUBLE_EQ(inBaseUnit(a), c.base) << c.what;
    }
}

TEST(UnitScale, TheSignStaysAndSmallerUnitsAreSmallerAmounts)
{
    // With the negative flag this is -156.31 mV, which must convert to -0.15631 V with its sign.
    FrameFields millivolts = fields(kVoltage, 4, {1, 5, 6, 3, 1}); // 156.31 mV
    millivolts.negativeFlag = true;
    const FrameFields volts = fields(kVoltage, 1, {1, 2, 0, 3, 2}); // 12.032 V
    EXPECT_DOUBLE_EQ(inBaseUnit(decode(millivolts)), -0.15631);
    millivolts.negativeFlag = false;
    // A smaller unit does not mean a smaller number: 156.31 is larger than 1.3690, but as amounts
    // 0.15631 V is less than 1.369 V.
    EXPECT_LT(inBaseUnit(decode(millivolts)),
              inBaseUnit(decode(fields(kVoltage, 0, {1, 3, 6, 9, 0}))))
        << "156.31 mV is less than 1.3690 V";
    EXPECT_DOUBLE_EQ(inBaseUnit(decode(volts)), 12.032);
}

// Both prefixed units such as mV and kΩ and plain units must map to the quantity's base unit.
TEST(UnitScale, EachRangeUnitNamesItsQuantity)
{
    const struct {
        FrameFields frame;
        const char *quantity;
    } cases[] = {
        {fields(kVoltage, 1, {0, 0, 0, 0, 0}), "V"},
        {fields(kVoltage, 4, {0, 0, 0, 0, 0}), "V"},
        {fields(kResistance, 0, {0, 0, 0, 0, 0}), "\u03A9"},
        {fields(kResistance, 2, {0, 0, 0, 0, 0}), "\u03A9"},
        {fields(kResistance, 6, {0, 0, 0, 0, 0}), "\u03A9"},
        {fields(kCapacitance, 0, {0, 0, 0, 0, 0}), "F"},
        {fields(kCapacitance, 5, {0, 0, 0, 0, 0}), "F"},
        {fields(kFrequency, 0, {0, 0, 0, 0, 0}), "Hz"},
        {fields(kFrequency, 7, {0, 0, 0, 0, 0}), "Hz"},
        {fields(kMicroampere, 0, {0, 0, 0, 0, 0}), "A"},
        {fields(kMilliampere, 0, {0, 0, 0, 0, 0}), "A"},
        {fields(functionCodeValue(FunctionCode::ManualCurrent), 0, {0, 0, 0, 0, 0}), "A"},
        {fields(functionCodeValue(FunctionCode::Continuity), 0, {0, 0, 0, 0, 0}), "\u03A9"},
        {fields(functionCodeValue(FunctionCode::Diode), 0, {0, 0, 0, 0, 0}), "V"},
    };
    for (const auto &c : cases) {
        const Reading reading = decode(c.frame);
        ASSERT_TRUE(reading.unitText.has_value());
        EXPECT_EQ(unitScale(*reading.unitText).quantity, c.quantity) << *reading.unitText;
    }
    FrameFields duty = fields(kFrequency, 0, {0, 0, 0, 0, 0});
    duty.dutyFlag = true;
    // With the duty flag the frequency code shows a duty cycle, whose unit % is its own quantity.
    EXPECT_EQ(unitScale(decode(duty).unitText.value_or("")).quantity, "%");
    // Texts that are no unit of a range stand for themselves.
    EXPECT_EQ(unitScale("UNIT").quantity, "UNIT");
    // A lone prefix letter is not split into a prefix and an empty quantity.
    EXPECT_EQ(unitScale("m").quantity, "m");
}

// Every range of the function table gives its value in the base unit of its
// quantity, as other systems take it: the range's unit prefix undone, the
// quantity named by its base unit, nothing for an overload.
TEST(UnitScale, BaseValueOfEveryRangeOfTheTable)
{
    // A unit matches a prefix only when it is exactly that prefix followed by the base unit, so
    // the empty prefix matches only the bare base unit.
    const struct {
        std::string_view prefix;
        double factor;
    } prefixes[] = {{"n", 1e-9}, {"u", 1e-6}, {"m", 1e-3}, {"k", 1e3}, {"M", 1e6}, {"", 1}};
    const std::set<std::string_view> quantities = {"V", "A", "\u03A9", "Hz", "F", "%"};
    std::set<std::string> rangesSeen;
    // 16 function codes, range codes 0-7 and all three flag combinations give 1024 frames. Those
    // without a unit or range text are skipped.
    for (int function = 0; function < 16; ++function)
        for (int range = 0; range < 8; ++range)
            for (int flags = 0; flags < 8; ++flags) {
                FrameFields f = fields(function, range, {1, 2, 3, 4, 5});
                f.frequencyFlag = (flags & 1) != 0;
                f.dutyFlag = (flags & 2) != 0;
                f.altCurrentFlag = (flags & 4) != 0;
                const Reading reading = decode(f);
                if (!reading.unitText || !reading.rangeText)
                    continue;
                const std::string_view unit = *reading.unitText;
                rangesSeen.insert(std::string(*reading.rangeText));
                // The last argument is the overload state, so the same reading is checked both
                // with a value and as an overload.
                const BaseValue base = baseValueOf(reading.value, unit, false);
                ASSERT_TRUE(base.value) << *reading.rangeText;
                ASSERT_TRUE(quantities.contains(base.unit)) << *reading.rangeText << " " << unit;
                double factor = 0;
                for (const auto &p : prefixes)
                    if (unit.size() == p.prefix.size() + base.unit.size() &&
                        unit.substr(0, p.prefix.size()) == p.prefix && unit.ends_with(base.unit)) {
                        factor = p.factor;
                        break;
                    }
                ASSERT_NE(factor, 0) << "a unit of a known prefix: " << unit;
                // The tolerance is relative, one part in 10^12, because undoing a prefix can
                // differ from the direct product in the last bits.
                EXPECT_NEAR(*base.value, reading.value * factor,
                            1e-12 * std::fabs(reading.value * factor))
                    << *reading.rangeText << ": " << reading.value << " " << unit;
                const BaseValue overload = baseValueOf(reading.value, unit, true);
                EXPECT_EQ(overload.unit, base.unit);
                EXPECT_FALSE(overload.value) << "an overload has no value";
            }
    // Only ranges 0-7 are tried, yet at least 38 distinct range texts must have been reached.
    EXPECT_GE(rangesSeen.size(), 38u) << "every range text of the table was reached";
    // A text that is no known unit yields an empty quantity and no value.
    EXPECT_TRUE(baseValueOf(1, "UNIT", false).unit.empty()) << "no quantity before a frame set one";
    EXPECT_FALSE(baseValueOf(1, "UNIT", false).value);
}

} // namespace
} // namespace ampertrace
