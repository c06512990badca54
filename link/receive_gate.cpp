#include "link/receive_gate.h"

#include "log/reading_log.h"

#include <algorithm>
#include <iterator>

namespace ampertrace
{

bool arrivedTogether(const Arrivals &waiting)
{
    // Arrival times are those at which the serial layer's reader took the
    // bytes, on a thread that does nothing else: a hold-up of the
    // user-interface thread neither stretches nor hides a gap.
    const auto gapTooLong = [](const ArrivedChunk &earlier, const ArrivedChunk &later) {
        return later.at - earlier.at > kPauseBetweenFrames;
    };
    return std::adjacent_find(waiting.begin(), waiting.end(), gapTooLong) == waiting.end();
}

GateResult judgeWaiting(const Arrivals &waiting, std::int32_t recordCount)
{
    std::size_t count = 0;
    for (const ArrivedChunk &chunk : waiting)
        count += chunk.bytes.size();

    GateResult result;
    if (count != static_cast<std::size_t>(kFrameSize) || recordCount >= ReadingLog::kCapacity) {
        result.outcome = GateOutcome::Discarded;
        return result;
    }
    if (!arrivedTogether(waiting)) {
        result.outcome = GateOutcome::Straddled;
        return result;
    }
    auto out = result.frame.begin();
    for (const ArrivedChunk &chunk : waiting)
        out = std::copy(chunk.bytes.begin(), chunk.bytes.end(), out);
    result.outcome = GateOutcome::Accepted;
    return result;
}

} // namespace ampertrace
