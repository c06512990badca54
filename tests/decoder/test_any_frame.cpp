// Any 14 bytes decode into a consistent reading (run under the sanitizers too).
#include "decoder/decode_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace ampertrace
{
namespace
{

// Checks the properties every decoded frame must have, whatever its bytes. Rows of the function
// table report decimals above zero, and frames without a row report zero decimals.
void expectConsistent(const MeterFrame &frame)
{
    const Reading r = decodeFrame(frame);
    ASSERT_GE(r.digitText.size(), 5u);
    ASSERT_LE(r.digitText.size(), 6u);
    // The digit text must be the digit value with its leading zeros kept. For "00123" the first
    // non-zero is at index 2, giving "123". For "00000" there is none, so only the last character
    // "0" is compared.
    EXPECT_EQ(std::to_string(r.digitValue),
              r.digitText.substr(r.digitText.find_first_not_of('0') == std::string::npos
                                     ? r.digitText.size() - 1
                                     : r.digitText.find_first_not_of('0')));
    EXPECT_GE(r.decimals, 0);
    EXPECT_LE(r.decimals, 4);
    // The value is bounded by full scale only when a row applies. Frames without a row keep their
    // raw digits, and these can exceed their full scale of 40.
    EXPECT_GT(r.fullScale, 0);
    if (r.decimals > 0) {
        EXPECT_LE(std::fabs(r.value), r.fullScale);
    }
    // The negative flag on an all-zero reading must not give a negative value.
    EXPECT_EQ(r.value < 0, r.negativeFlag && r.digitValue != 0);
    if (r.overloadFlag) {
        EXPECT_EQ(r.valueText, ".OL");
    }
    if (r.barLit) {
        EXPECT_GE(*r.barLit, 1);
        EXPECT_LE(*r.barLit, 41);
    } else {
        EXPECT_EQ(r.decimals, 0); // only frames without a row can leave the bar alone
    }
    // The grid function text is present exactly when a row was chosen, which is the same case as
    // decimals above zero.
    EXPECT_EQ(r.gridFunctionText.has_value(), r.decimals > 0);
}

TEST(AnyFrame, RandomBytesDecodeConsistently)
{
    // The fixed seed makes every run decode the same 200000 frames, so any failure can be
    // reproduced.
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 200000; ++i) {
        MeterFrame frame;
        for (auto &b : frame)
            b = static_cast<std::uint8_t>(byte(random));
        expectConsistent(frame);
        // Stops at the first failing frame so one broken property does not repeat its report for
        // every later frame.
        if (::testing::Test::HasFailure())
            break;
    }
}

TEST(AnyFrame, EveryCodeFlagAndExtremeDigitCombination)
{
    // 16 function codes, 16 range codes, 16 flag sets and 3 digit values give 12288 frames. Digits
    // 0, 9 and 15 cover zero, the largest decimal digit and the largest nibble, where 15 in all
    // five places gives 166665.
    for (int function = 0; function < 16; ++function)
        for (int range = 0; range < 16; ++range)
            for (int flags = 0; flags < 16; ++flags)
                for (std::uint8_t digit :
                     {std::uint8_t{0x0}, std::uint8_t{0x9}, std::uint8_t{0xF}}) {
                    MeterFrame frame{};
                    frame[0] = static_cast<std::uint8_t>(range);
                    for (int d = 1; d <= 5; ++d)
                        frame[static_cast<std::size_t>(d)] = digit;
                    frame[6] = static_cast<std::uint8_t>(function);
                    // Flag bits 0 to 2 become byte 7's values 1, 4 and 8, which are the overload,
                    // negative and duty bits of the flag table.
                    frame[7] = static_cast<std::uint8_t>((flags & 1 ? 1 : 0) | (flags & 2 ? 4 : 0) |
                                                         (flags & 4 ? 8 : 0));
                    // Flag bit 3 sets the frequency bit of byte 10 and the altCurrent bit of byte
                    // 11 together.
                    frame[10] = (flags & 8) ? std::uint8_t{1} : std::uint8_t{0};
                    frame[11] = (flags & 8) ? std::uint8_t{4} : std::uint8_t{0};
                    expectConsistent(frame);
                }
}

} // namespace
} // namespace ampertrace
