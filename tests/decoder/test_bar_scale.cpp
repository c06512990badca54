// The four scale numbers under the bar graph.
#include "decoder/bar_scale.h"

#include <gtest/gtest.h>

namespace ampertrace
{
namespace
{

// One full scale and the four labels expected at its quarter steps.
struct ScaleCase {
    double fullScale;
    std::array<const char *, 4> texts;
};

class BarScale : public ::testing::TestWithParam<ScaleCase>
{
};

TEST_P(BarScale, ShortestTextOfEachQuarter)
{
    const ScaleCase &c = GetParam();
    // The labels are the quarters of full scale, for example 2.2 gives 0.55, 1.1, 1.65 and 2.2.
    const auto texts = barScaleTexts(c.fullScale, ".");
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(texts[i], c.texts[i]) << "labelline " << i + 1;
}

// Full scales such as 99.999 test that quarters keep all the digits they need: 99.999 / 4 gives
// 24.99975, and nothing is rounded to the display's decimals.
INSTANTIATE_TEST_SUITE_P(
    FullScales, BarScale,
    ::testing::Values(
        ScaleCase{2.2, {"0.55", "1.1", "1.65", "2.2"}}, ScaleCase{9, {"2.25", "4.5", "6.75", "9"}},
        ScaleCase{22, {"5.5", "11", "16.5", "22"}}, ScaleCase{40, {"10", "20", "30", "40"}},
        ScaleCase{99.999, {"24.99975", "49.9995", "74.99925", "99.999"}},
        ScaleCase{100, {"25", "50", "75", "100"}}, ScaleCase{220, {"55", "110", "165", "220"}},
        ScaleCase{999.99, {"249.9975", "499.995", "749.9925", "999.99"}},
        ScaleCase{2200, {"550", "1100", "1650", "2200"}},
        ScaleCase{9999.9, {"2499.975", "4999.95", "7499.925", "9999.9"}},
        ScaleCase{99999, {"24999.75", "49999.5", "74999.25", "99999"}}));

TEST(BarScale, UsesTheGivenDecimalSeparator)
{
    const auto texts = barScaleTexts(2.2, ",");
    EXPECT_EQ(texts[0], "0,55");
    EXPECT_EQ(texts[3], "2,2");
    // A whole number gets no separator at all.
    EXPECT_EQ(barScaleTexts(220, ",")[1], "110");
}

TEST(BarScale, RoundsToFifteenSignificantDigits)
{
    // 0.1 + 0.2 is slightly above 0.3 as a double, and rounding to 15 significant digits removes
    // that error.
    EXPECT_EQ(shortNumberText(0.1 + 0.2), "0.3");
    EXPECT_EQ(shortNumberText(1.0 / 3.0), "0.333333333333333");
    // The minus sign is kept, and here the separator is passed as a single character.
    EXPECT_EQ(shortNumberText(-2.5, ','), "-2,5");
}

} // namespace
} // namespace ampertrace
