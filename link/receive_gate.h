// The receive handler's gate: judges what was waiting at a receive event,
// from the bytes and the times they arrived, without touching the port.
#pragma once

#include "meter_frame.h"
#include "serial_control.h"

#include <cstdint>

namespace ampertrace
{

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

// Whether the chunks arrived without a pause of the line between two of
// them, so that they can belong to one frame. A pause is what the link watch
// takes for one: no byte for one of its ticks.
bool arrivedTogether(const Arrivals &waiting);

// Judges the bytes waiting at a receive event while the log holds
// `recordCount` records: one frame is exactly 14 bytes, arrived together,
// with room in the log.
GateResult judgeWaiting(const Arrivals &waiting, std::int32_t recordCount);

} // namespace ampertrace
