// The receive handler's gate: judges what was waiting at a receive event,
// from the bytes and the times they arrived, without touching the port.
#pragma once

#include "decoder/meter_frame.h"
#include "decoder/meter_line.h"
#include "platform/serial/serial_control.h"

#include <chrono>
#include <cstdint>

namespace ampertrace
{

// When the waiting bytes are judged, and what splits them, from the line's
// facts. The meter sends a frame's 14 bytes 0.52 ms apart (7.29 ms in all),
// then pauses for longer than the link watch's 20 ms tick. Its USB bridge
// hands the bytes over in packets at the end of each 1 ms USB frame, and the
// host may hold a packet back by up to 2 ms more. The byte after a 14th,
// which follows it on the line by one byte time, therefore reaches the
// program at most 1 ms (the next USB frame) + 2 ms (that packet held back,
// the 14th's not) after the 14th; 1 ms more covers the host passing it on.
// - kQuietAfterFrame, 4 ms: a frame is taken once no byte has come for this
//   long after its 14th, so a run of 15 or more bytes is never taken for one,
//   and the frame is shown well before the next one can start (20 ms on).
// - kPauseBetweenFrames, the link watch's 20 ms: a gap this long inside the
//   14 waiting bytes is the meter's pause between frames, so they hold the
//   tail of one frame and the head of the next; gaps inside one frame stay
//   below 4 ms.
inline constexpr std::chrono::milliseconds kQuietAfterFrame{4};
inline constexpr std::chrono::milliseconds kPauseBetweenFrames = meter_line::kLinkWatchPause;

enum class GateOutcome {
    Accepted,  // exactly one frame, arrived together, and the log has room
    Discarded, // wrong byte count or a full log: nothing is taken
    Straddled, // 14 bytes, but a pause lay inside them: they hold the tail of
               // one frame and the head of the next. The link must realign.
};

struct GateResult {
    GateOutcome outcome = GateOutcome::Discarded;
    MeterFrame frame{}; // the frame when Accepted
};

// Whether the chunks arrived without a pause of the line (kPauseBetweenFrames)
// between two of them, so that they can belong to one frame.
bool arrivedTogether(const Arrivals &waiting);

// Judges the bytes waiting at a receive event while the log holds
// `recordCount` records: one frame is exactly 14 bytes, arrived together,
// with room in the log.
GateResult judgeWaiting(const Arrivals &waiting, std::int32_t recordCount);

} // namespace ampertrace
