#include "receive_gate.h"

#include "reading_log.h"

#include <algorithm>

namespace ampertrace
{

GateResult receiveFrame(SerialControl &comm, std::int32_t recordCount)
{
    GateResult result;
    if (comm.commEvent() != SerialControl::kEventReceive)
        return result;

    const bool oneFrame = comm.inBufferCount() == kFrameSize;
    if (!oneFrame || recordCount >= ReadingLog::kCapacity) {
        comm.setInBufferCount(0);
        result.outcome = GateOutcome::Discarded;
        return result;
    }
    if (!comm.waitingArrivedTogether()) {
        comm.setInBufferCount(0);
        result.outcome = GateOutcome::Straddled;
        return result;
    }

    const std::vector<std::uint8_t> bytes = comm.input();
    comm.setInBufferCount(0);
    if (bytes.size() < static_cast<std::size_t>(kFrameSize)) {
        // The count said 14 but fewer could be read (the port closed under us).
        result.outcome = GateOutcome::Discarded;
        return result;
    }
    std::copy_n(bytes.begin(), kFrameSize, result.frame.begin());
    result.outcome = GateOutcome::Accepted;
    return result;
}

} // namespace ampertrace
