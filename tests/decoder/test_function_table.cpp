// Function and range selection, scaling and clamping.
#include "decoder/function_table.h"
#include "tests/support/frame_fields_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace ampertrace
{
namespace
{

// One decode case: function and range code, the frequency, duty and altCurrent flags, and five
// digits, followed by every field the selection must produce.
struct TableCase {
    const char *name;
    int function;
    int range;
    bool frequency;
    bool duty;
    bool alt;
    std::array<int, 5> digits;
    // Expected; nullptr means none.
    const char *functionText;
    const char *gridText;
    const char *rangeText;
    const char *unitText;
    int decimals;
    double fullScale;
    // The value must come out exactly as this digits-times-step product, or as the full scale when
    // it is clamped.
    double value;
    // True when the scaled digits exceeded full scale and the value was clamped to it. For
    // example, digits 25000 at 3 decimals give 25.000 above 22, so the value becomes 22.
    bool overRange;
};

// Makes gtest print only the case name for a failing parameter instead of the raw bytes of the
// struct.
void PrintTo(const TableCase &c, std::ostream *os)
{
    *os << c.name;
}

// Turns the table's nullptr into nullopt so expectations compare directly against Reading's
// optional texts.
std::optional<std::string_view> opt(const char *text)
{
    return text ? std::optional<std::string_view>(text) : std::nullopt;
}

class FunctionTable : public ::testing::TestWithParam<TableCase>
{
};

// The flags change which row is chosen. On code 0, duty with frequency gives duty cycle, frequency
// alone gives frequency, and otherwise it is 22A on every range. Code 2 ignores the frequency
// flag. On code 13 the frequency flag wins over alt. The alt flag alone gives only a label without
// a row.
TEST_P(FunctionTable, SelectsRowScalesAndClamps)
{
    const TableCase &c = GetParam();
    FrameFields f = testing::fields(c.function, c.range, c.digits);
    f.frequencyFlag = c.frequency;
    f.dutyFlag = c.duty;
    f.altCurrentFlag = c.alt;
    const Reading r = testing::decode(f);
    // With no row, the function text can still be present while the grid, range and unit texts are
    // all absent.
    EXPECT_EQ(r.functionText, opt(c.functionText));
    EXPECT_EQ(r.gridFunctionText, opt(c.gridText));
    EXPECT_EQ(r.rangeText, opt(c.rangeText));
    EXPECT_EQ(r.unitText, opt(c.unitText));
    // A frame without a row reports 0 decimals and a full scale of 40, and its value is the raw
    // digit number. Code 14 with 99999 shows that this value is not clamped.
    EXPECT_EQ(r.decimals, c.decimals);
    // Full scales are compared exactly because they come straight from the table.
    EXPECT_EQ(r.fullScale, c.fullScale);
    EXPECT_EQ(r.value, c.value); // exact: the same 64-bit product the meter software forms
    // Clamping happens at the boundary. The diode range's 99999 gives 9.9999 above 9, and code 2
    // range 5's 22001 gives 2.2001 above 2.2; both clamp and set overRange.
    EXPECT_EQ(r.overRange, c.overRange);
}

// The Greek capital omega, which continuity uses as both its range text and its unit.
const char *const kOhm = "\u03A9";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, FunctionTable, ::testing::Values(
    TableCase{"voltage_22V", 11, 1, false, false, false, {0,1,2,3,4}, "Voltage", "Voltage", "22.000V", "V", 3, 22, 1234 * 0.001, false},
    TableCase{"voltage_over_range", 11, 1, false, false, false, {2,5,0,0,0}, "Voltage", "Voltage", "22.000V", "V", 3, 22, 22, true},
    TableCase{"voltage_mV", 11, 4, false, false, false, {1,2,3,4,5}, "Voltage", "Voltage", "220.00mV", "mV", 2, 220, 12345 * 0.01, false},
    TableCase{"voltage_no_row", 11, 5, false, false, false, {1,2,3,4,5}, "Voltage", nullptr, nullptr, nullptr, 0, 40, 12345, false},
    TableCase{"22A_any_range", 0, 15, false, false, false, {0,1,0,0,0}, "22A Current", "A Current", "22.000A", "A", 3, 22, 1, false},
    TableCase{"22A_range0", 0, 0, false, false, false, {0,1,0,0,0}, "22A Current", "A Current", "22.000A", "A", 3, 22, 1, false},
    TableCase{"code0_duty_any_range", 0, 9, true, true, false, {0,0,5,0,0}, "Duty Cycle", "Duty Cycle", "0~100%", "%", 1, 100, 500 * 0.1, false},
    TableCase{"code0_frequency", 0, 3, true, false, false, {1,0,0,0,0}, "Frequency", "Frequency", "22.000kHz", "kHz", 3, 22, 10, false},
    TableCase{"diode_over", 1, 7, false, false, false, {9,9,9,9,9}, "Diode", "Diode", "0.0000V", "V", 4, 9, 9, true},
    TableCase{"diode_half", 1, 0, false, false, false, {4,5,0,0,0}, "Diode", "Diode", "0.0000V", "V", 4, 9, 45000 * 0.0001, false},
    TableCase{"code2_ignores_frequency_flag", 2, 0, false, false, false, {1,2,3,4,5}, "Frequency", "Frequency", "22.00Hz", "Hz", 2, 220, 12345 * 0.01, false},
    TableCase{"code2_range1_quirk", 2, 1, false, false, false, {2,1,9,9,9}, "Frequency", "Frequency", "220.0Hz", "Hz", 1, 2200, 21999 * 0.1, false},
    TableCase{"code2_range2_no_row", 2, 2, false, false, false, {0,0,0,4,2}, "Frequency", nullptr, nullptr, nullptr, 0, 40, 42, false},
    TableCase{"code2_range8_no_row", 2, 8, false, false, false, {0,0,0,0,1}, "Frequency", nullptr, nullptr, nullptr, 0, 40, 1, false},
    TableCase{"code2_duty_at_full_scale", 2, 2, false, true, false, {0,1,0,0,0}, "Duty Cycle", "Duty Cycle", "0~100%", "%", 1, 100, 100, false},
    TableCase{"code2_MHz", 2, 5, false, false, false, {2,2,0,0,1}, "Frequency", "Frequency", "2.2000MHz", "MHz", 4, 2.2, 2.2, true},
    TableCase{"ohm_kohm", 3, 1, false, false, false, {1,0,0,0,0}, "ohm", "ohm", "2.2000k\u03A9", "k\u03A9", 4, 2.2, 1, false},
    TableCase{"ohm_no_row", 3, 7, false, false, false, {1,0,0,0,0}, "ohm", nullptr, nullptr, nullptr, 0, 40, 10000, false},
    TableCase{"continuity", 5, 3, false, false, false, {9,9,9,9,9}, "Continuity", "Continuity", kOhm, kOhm, 2, 99999, 99999 * 0.01, false},
    TableCase{"capacitance_nF", 6, 0, false, false, false, {1,0,0,0,0}, "Capacitance", "Capacitance", "22.000nF", "nF", 3, 22, 10, false},
    TableCase{"capacitance_mF", 6, 7, false, false, false, {1,0,0,0,0}, "Capacitance", "Capacitance", "220.00mF", "mF", 2, 220, 100, false},
    TableCase{"capacitance_no_row", 6, 8, false, false, false, {1,0,0,0,0}, "Capacitance", nullptr, nullptr, nullptr, 0, 40, 10000, false},
    TableCase{"manual_2200A_quirk", 9, 3, false, false, false, {2,2,0,0,0}, "Manual A Current", "A Current", "2200A", "A", 1, 2200, 22000 * 0.1, false},
    TableCase{"manual_no_row", 9, 4, false, false, false, {0,0,0,0,1}, "Manual A Current", nullptr, nullptr, nullptr, 0, 40, 1, false},
    TableCase{"manual_frequency", 9, 0, true, false, false, {0,0,1,0,0}, "Frequency", "Frequency", "22.00Hz", "Hz", 2, 220, 1, false},
    TableCase{"voltage_frequency", 11, 7, true, false, false, {0,0,1,0,0}, "Frequency", "Frequency", "220.00MHz", "MHz", 2, 220, 1, false},
    // 99999 * 0.1 lies just above 9999.9 in 64-bit floating point.
    TableCase{"microamp_product_above_full_scale", 13, 1, false, false, false, {9,9,9,9,9}, "uA Current", "uA Current", "0.1uA", "uA", 1, 9999.9, 9999.9, true},
    TableCase{"microamp_range0", 13, 0, false, false, false, {5,0,0,0,0}, "uA Current", "uA Current", "0.01uA", "uA", 2, 999.99, 500, false},
    TableCase{"microamp_no_row", 13, 2, false, false, false, {0,0,0,0,3}, "uA Current", nullptr, nullptr, nullptr, 0, 40, 3, false},
    TableCase{"code13_frequency_wins_over_alt", 13, 0, true, false, true, {0,0,1,0,0}, "Frequency", "Frequency", "22.00Hz", "Hz", 2, 220, 1, false},
    TableCase{"code13_alt_label", 13, 0, false, false, true, {0,0,1,0,0}, "220.00/2200.0A", nullptr, nullptr, nullptr, 0, 40, 100, false},
    TableCase{"code15_alt_label", 15, 1, false, false, true, {0,0,1,0,0}, "22.000/220.00A", nullptr, nullptr, nullptr, 0, 40, 100, false},
    TableCase{"milliamp", 15, 0, false, false, false, {9,9,9,9,9}, "mA Current", "mA Current", "0.001mA", "mA", 3, 99.999, 99999 * 0.001, false},
    TableCase{"milliamp_range1", 15, 1, false, false, false, {0,0,0,0,1}, "mA Current", "mA Current", "0.00mA", "mA", 2, 999.99, 0.01, false},
    TableCase{"code15_duty", 15, 12, true, true, true, {0,0,0,0,1}, "Duty Cycle", "Duty Cycle", "0~100%", "%", 1, 100, 0.1, false},
    TableCase{"code7_no_entry", 7, 1, true, true, true, {1,2,3,4,5}, nullptr, nullptr, nullptr, nullptr, 0, 40, 12345, false},
    TableCase{"code4_no_entry", 4, 0, false, false, false, {0,0,0,0,0}, nullptr, nullptr, nullptr, nullptr, 0, 40, 0, false},
    TableCase{"code14_no_entry_not_clamped", 14, 0, false, false, false, {9,9,9,9,9}, nullptr, nullptr, nullptr, nullptr, 0, 40, 99999, false}
), [](const ::testing::TestParamInfo<TableCase> &param) { return std::string(param.param.name); });
// clang-format on

TEST(FunctionTable, EveryFunctionCodeWithoutAnEntry)
{
    // These six codes give no function text and no row on any of the 16 ranges, even with two of
    // the three flag arguments set.
    for (int code : {4, 7, 8, 10, 12, 14}) {
        for (int range = 0; range < 16; ++range) {
            const FunctionSelection s = selectFunction(code, range, true, false, true);
            EXPECT_FALSE(s.functionText) << code;
            EXPECT_EQ(s.row, nullptr) << code;
        }
    }
}

} // namespace
} // namespace ampertrace
