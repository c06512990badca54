// Codes, digits and flags taken straight from the frame's bytes.
#include "tests/support/frame_fields_support.h"

#include <gtest/gtest.h>

#include <string>

namespace ampertrace
{
namespace
{

// Five digit nibbles, most significant first, and the value and text they must decode to.
struct DigitCase {
    std::array<int, 5> digits;
    std::int32_t value;
    const char *text;
};

class DigitText : public ::testing::TestWithParam<DigitCase>
{
};

TEST_P(DigitText, KeepsTheDisplaysLeadingZeros)
{
    const DigitCase &c = GetParam();
    // Function code 7 has no table entry, so the digits pass through without scaling.
    const Reading r = testing::decode(testing::fields(7, 0, c.digits));
    EXPECT_EQ(r.digitValue, c.value);
    EXPECT_EQ(r.digitText, c.text);
}

// The value is the sum of each nibble times its place value. {12,0,0,0,0} gives 12 * 10000 =
// 120000, and five 15s give 15 * 11111 = 166665. Such values no longer fit five characters, so the
// text becomes six characters long.
INSTANTIATE_TEST_SUITE_P(Digits, DigitText,
                         ::testing::Values(DigitCase{{0, 0, 0, 0, 0}, 0, "00000"},
                                           DigitCase{{0, 0, 1, 2, 3}, 123, "00123"},
                                           DigitCase{{0, 0, 0, 0, 7}, 7, "00007"},
                                           DigitCase{{0, 9, 9, 9, 9}, 9999, "09999"},
                                           DigitCase{{1, 2, 3, 4, 5}, 12345, "12345"},
                                           // Nibbles above 9 count at face value.
                                           DigitCase{{12, 0, 0, 0, 0}, 120000, "120000"},
                                           DigitCase{{0, 0, 0, 0, 15}, 15, "00015"},
                                           DigitCase{{15, 15, 15, 15, 15}, 166665, "166665"}));

// Range code 0xF1 reads as 1 and function code 0x3B as 11. Digit byte 0xA4 contributes only its 4,
// and bytes 12 and 13 change nothing.
TEST(FrameFields, CodesAreLowNibblesAndIgnoredBytesDoNotMatter)
{
    MeterFrame frame{};
    frame[0] = 0xF1; // range code 1
    frame[6] = 0x3B; // function code 11
    frame[1] = 0x70; // high nibbles of the digits are ignored
    frame[5] = 0xA4;
    frame[12] = 0xFF;
    frame[13] = 0x5A;
    const Reading r = decodeFrame(frame);
    EXPECT_EQ(r.rangeCode, 1);
    EXPECT_EQ(r.functionCode, 11);
    EXPECT_EQ(r.digitValue, 4);
    EXPECT_EQ(r.digitText, "00004");
    // Function 11 with range 1 selects the 22 V row.
    EXPECT_EQ(*r.rangeText, "22.000V");
}

// Each flag by its byte and bit value, alone in an otherwise empty frame.
struct FlagCase {
    const char *name;
    int byte;
    std::uint8_t mask;
    // The flag is a pointer to a Reading member, so one loop can check any flag by its name.
    bool Reading::*flag;
};

// Each entry is a frame byte, the single bit value to set in it and the flag that bit must turn
// on.
constexpr FlagCase kFlags[] = {
    {"overload", 7, 1, &Reading::overloadFlag},
    {"negative", 7, 4, &Reading::negativeFlag},
    {"duty", 7, 8, &Reading::dutyFlag},
    {"rel", 8, 2, &Reading::relFlag},
    {"min", 8, 4, &Reading::minFlag},
    {"max", 8, 8, &Reading::maxFlag},
    {"pmin", 9, 2, &Reading::pminFlag},
    {"pmax", 9, 4, &Reading::pmaxFlag},
    {"frequency", 10, 1, &Reading::frequencyFlag},
    {"auto", 10, 2, &Reading::autoFlag},
    {"ac", 10, 4, &Reading::acFlag},
    {"dc", 10, 8, &Reading::dcFlag},
    {"hold", 11, 2, &Reading::holdFlag},
    {"altCurrent", 11, 4, &Reading::altCurrentFlag},
};

TEST(FrameFields, EachFlagIsItsOwnBit)
{
    // Each frame sets exactly one bit, and every flag except its own must stay false, which shows
    // that no two flags share a bit.
    for (const FlagCase &c : kFlags) {
        MeterFrame frame{};
        frame[static_cast<std::size_t>(c.byte)] = c.mask;
        const Reading r = decodeFrame(frame);
        for (const FlagCase &other : kFlags)
            EXPECT_EQ(r.*(other.flag), &other == &c)
                << "bit of " << c.name << ", flag " << other.name;
    }
}

// Each byte sets every bit the flag table does not name. For byte 7, whose named bits are 1, 4 and
// 8, the rest are 0xF2.
TEST(FrameFields, UnnamedBitsOfFlagBytesAreIgnored)
{
    MeterFrame frame{};
    frame[7] = 0xF2;  // bits 1, 4-7
    frame[8] = 0xF1;  // bits 0, 4-7
    frame[9] = 0xF9;  // bits 0, 3-7
    frame[10] = 0xF0; // bits 4-7
    frame[11] = 0xF9; // bits 0, 3-7
    const Reading r = decodeFrame(frame);
    for (const FlagCase &c : kFlags)
        EXPECT_FALSE(r.*(c.flag)) << c.name;
}

TEST(FrameFields, EncodeFrameIsTheInverseOfTheLayout)
{
    FrameFields f = testing::fields(13, 1, {9, 8, 7, 6, 5});
    f.negativeFlag = f.holdFlag = f.altCurrentFlag = f.pmaxFlag = true;
    const MeterFrame frame = encodeFrame(f);
    // Range 1 goes to byte 0, the digits to bytes 1-5 and function 13 to byte 6. Negative gives
    // byte 7 the value 4 and pmax gives byte 9 the value 4. Hold (2) plus altCurrent (4) make byte
    // 11 equal 6.
    EXPECT_EQ(frame, (MeterFrame{1, 9, 8, 7, 6, 5, 13, 4, 0, 4, 0, 6, 0, 0}));
}

} // namespace
} // namespace ampertrace
