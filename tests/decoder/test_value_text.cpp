// Value text, sign, overload and bar graph.
#include "tests/support/frame_fields_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace ampertrace
{
namespace
{

struct ValueCase {
    const char *name;
    int function;
    int range;
    std::array<int, 5> digits;
    bool negative;
    bool overload;
    const char *valueText;
    double value;
    std::optional<int> barLit;
};

void PrintTo(const ValueCase &c, std::ostream *os)
{
    *os << c.name;
}

class ValueText : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P(ValueText, TextSignAndBar)
{
    const ValueCase &c = GetParam();
    FrameFields f = testing::fields(c.function, c.range, c.digits);
    f.negativeFlag = c.negative;
    f.overloadFlag = c.overload;
    const Reading r = testing::decode(f);
    EXPECT_EQ(r.valueText, c.valueText);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.barLit, c.barLit);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ValueText, ::testing::Values(
    // Decimal point, leading zeros kept.
    ValueCase{"d3_leading_zero", 11, 1, {0,1,2,3,4}, false, false, "01.234", 1234 * 0.001, 3},
    ValueCase{"d4_zero", 11, 0, {0,0,0,0,0}, false, false, "0.0000", 0, 1},
    ValueCase{"d1", 11, 3, {2,2,0,0,0}, false, false, "2200.0", 2200, 41},
    ValueCase{"d2_negative_small", 11, 2, {0,0,0,0,5}, true, false, "-000.05", -0.05, 1},
    // Six-character digit text: the characters between the two parts are left out.
    ValueCase{"six_digits", 11, 1, {12,0,0,0,0}, false, false, "12.000", 22, 41},
    // Capacitance shows one digit less than the meter sends.
    ValueCase{"capacitance_cut", 6, 0, {1,0,0,0,0}, false, false, "10.00", 10, 19},
    ValueCase{"capacitance_cut_d4", 6, 2, {2,2,0,0,0}, false, false, "2.200", 2.2, 41},
    ValueCase{"capacitance_cut_d2", 6, 1, {1,2,3,4,5}, false, false, "123.4", 12345 * 0.01, 23},
    ValueCase{"capacitance_cut_negative", 6, 0, {1,2,3,4,5}, true, false, "-12.34", -(12345 * 0.001), 23},
    // Overload replaces everything, the value keeps its number and sign.
    ValueCase{"overload_negative", 11, 1, {0,1,0,0,0}, true, true, ".OL", -1, 3},
    ValueCase{"overload", 11, 0, {0,0,0,0,0}, false, true, ".OL", 0, 1},
    // Clamp before the sign: a clamped negative reading is -fullScale, all segments lit.
    ValueCase{"clamped_negative", 11, 1, {3,0,0,0,0}, true, false, "-30.000", -22, 41},
    // Exactly at full scale: not over range, n = 40, all 41 segments.
    ValueCase{"at_full_scale", 11, 1, {2,2,0,0,0}, false, false, "22.000", 22, 41},
    ValueCase{"diode_half", 1, 0, {4,5,0,0,0}, false, false, "4.5000", 4.5, 21},
    ValueCase{"voltage_half_range", 11, 1, {1,1,0,0,0}, false, false, "11.000", 11, 21},
    // Halves round to the even neighbour: n = 0.5 -> 0, 1.5 -> 2, 2.5 -> 2.
    ValueCase{"n_0_5", 11, 0, {0,0,2,7,5}, false, false, "0.0275", 275 * 0.0001, 1},
    ValueCase{"n_1_5", 11, 0, {0,0,8,2,5}, false, false, "0.0825", 825 * 0.0001, 3},
    ValueCase{"n_2_5", 11, 0, {0,1,3,7,5}, false, false, "0.1375", 1375 * 0.0001, 3},
    ValueCase{"negative_bar_like_magnitude", 11, 1, {1,1,0,0,0}, true, false, "-11.000", -11, 21},
    ValueCase{"continuity_segment_zero_only", 5, 0, {9,9,9,9,9}, false, false, "999.99", 99999 * 0.01, 1},
    // Frames without a row: the digits as received, value unscaled, bar on full scale 40.
    ValueCase{"no_row_small", 7, 0, {0,0,0,2,0}, false, false, "00020", 20, 21},
    ValueCase{"no_row_at_40", 7, 0, {0,0,0,4,0}, true, false, "-00040", -40, 41},
    ValueCase{"no_row_beyond_bar", 7, 0, {0,0,0,4,1}, false, false, "00041", 41, std::nullopt},
    ValueCase{"no_row_capacitance_cut", 6, 9, {12,3,4,5,6}, false, false, "12345", 123456, std::nullopt},
    ValueCase{"no_entry_overload_negative", 4, 0, {0,0,0,1,0}, true, true, ".OL", -10, 11}
), [](const ::testing::TestParamInfo<ValueCase> &param) { return std::string(param.param.name); });
// clang-format on

TEST(ValueText, IndicatorFlagsPassThroughWithTheValue)
{
    FrameFields f = testing::fields(11, 1, {0, 1, 0, 0, 0});
    f.autoFlag = f.holdFlag = f.dcFlag = true;
    const Reading r = testing::decode(f);
    EXPECT_TRUE(r.autoFlag && r.holdFlag && r.dcFlag);
    EXPECT_FALSE(r.acFlag || r.maxFlag || r.minFlag || r.relFlag || r.pmaxFlag || r.pminFlag);
}

} // namespace
} // namespace ampertrace
