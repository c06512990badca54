// The facts of the meter's serial line, stated once: the serial layer sets
// the line up with them, the virtual meter paces its bytes by them and the
// link times its watch and its judgement of arrivals from them.
#pragma once

#include "decoder/meter_frame.h"

#include <chrono>

namespace ampertrace::meter_line
{

// 8 data bits, no parity, 1 stop bit at this rate.
inline constexpr int kBaudRate = 19200;
// Bits on the wire per byte: start bit, 8 data bits, stop bit.
inline constexpr int kBitsPerByte = 10;
// One byte on the wire: 0.52 ms.
inline constexpr std::chrono::nanoseconds kByteTime{1'000'000'000LL * kBitsPerByte / kBaudRate};
// One whole frame on the wire: 7.29 ms.
inline constexpr std::chrono::nanoseconds kFrameTime = kByteTime * kFrameSize;
// The link watch's tick: a tick with no byte arriving is a pause between two frames.
inline constexpr std::chrono::milliseconds kLinkWatchPause{20};
// The shortest pause between two frames that lets a reader align: the watch's
// ticks do not wait for a pause to begin, so a pause must hold a whole tick
// and some more for one to fall into it within a few frames. With shorter
// pauses the link aligns only by chance, and reads nothing until it does.
inline constexpr std::chrono::milliseconds kShortestAligningPause =
    kLinkWatchPause + kLinkWatchPause / 4;

} // namespace ampertrace::meter_line
