// Building a frame from its fields: the inverse of the bit layout decodeFrame
// reads. Used by the virtual meter and by tests.
#pragma once

#include "decoder/meter_frame.h"

#include <array>
#include <cstdint>

namespace ampertrace
{

struct FrameFields {
    int rangeCode = 0;           // 0 to 15
    std::array<int, 5> digits{}; // most significant first, each 0 to 15
    int functionCode = 0;        // 0 to 15
    bool overloadFlag = false;
    bool negativeFlag = false;
    bool dutyFlag = false;
    bool relFlag = false;
    bool minFlag = false;
    bool maxFlag = false;
    bool pminFlag = false;
    bool pmaxFlag = false;
    bool frequencyFlag = false;
    bool autoFlag = false;
    bool acFlag = false;
    bool dcFlag = false;
    bool holdFlag = false;
    bool altCurrentFlag = false;
};

// Byte positions and bit values of the frame's fields.
namespace frame_bits
{
inline constexpr int kRangeByte = 0;
inline constexpr int kFirstDigitByte = 1;
inline constexpr int kFunctionByte = 6;
inline constexpr std::uint8_t kOverload = 1, kNegative = 4, kDuty = 8;     // byte 7
inline constexpr std::uint8_t kRel = 2, kMin = 4, kMax = 8;                // byte 8
inline constexpr std::uint8_t kPmin = 2, kPmax = 4;                        // byte 9
inline constexpr std::uint8_t kFrequency = 1, kAuto = 2, kAc = 4, kDc = 8; // byte 10
inline constexpr std::uint8_t kHold = 2, kAltCurrent = 4;                  // byte 11
} // namespace frame_bits

// Lays the fields out as a frame; every bit the decoder ignores is zero.
MeterFrame encodeFrame(const FrameFields &fields);

} // namespace ampertrace
