// Building frames for the tests from the fields that matter.
#pragma once

#include "decoder/decode_frame.h"
#include "decoder/frame_fields.h"

#include <array>

namespace ampertrace::testing
{

inline FrameFields fields(int functionCode, int rangeCode, std::array<int, 5> digits)
{
    FrameFields f;
    f.functionCode = functionCode;
    f.rangeCode = rangeCode;
    f.digits = digits;
    return f;
}

inline Reading decode(const FrameFields &f)
{
    return decodeFrame(encodeFrame(f));
}

} // namespace ampertrace::testing
