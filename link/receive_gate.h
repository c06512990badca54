// The receive handler's gate: decides whether a receive event carries one
// whole frame, reads it, and throws away everything else that is waiting.
#pragma once

#include "meter_frame.h"
#include "serial_control.h"

#include <cstdint>

namespace ampertrace
{

enum class GateOutcome {
    Ignored,   // not a receive event; the buffer is left alone
    Accepted,  // exactly one frame was waiting; it has been read
    Discarded, // wrong byte count or a full log; the waiting bytes are gone
    Straddled, // 14 bytes, but a pause lay inside them: they hold the tail of
               // one frame and the head of the next. Gone; the link must realign.
};

struct GateResult {
    GateOutcome outcome = GateOutcome::Ignored;
    MeterFrame frame{};
};

// Acts on a receive event with exactly 14 bytes waiting, all of them arrived
// together, while the log (`recordCount` records) has room.
GateResult receiveFrame(SerialControl &comm, std::int32_t recordCount);

} // namespace ampertrace
