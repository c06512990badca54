#include "link/receive_handler.h"

#include "decoder/decode_frame.h"

namespace ampertrace
{

ReceiveHandler::ReceiveHandler(SerialControl &comm, const ReadingLog &log, ReceiveSteps steps)
    : m_comm(comm), m_log(log), m_steps(std::move(steps))
{
}

void ReceiveHandler::onComm()
{
    if (m_comm.commEvent() != SerialControl::kEventReceive)
        return; // another line event: the waiting bytes stay
    // Whatever the gate decides, nothing stays waiting: a frame is read, the rest thrown away.
    const GateResult gate = judgeWaiting(m_comm.takeWaiting(), m_log.recordCount());
    switch (gate.outcome) {
    case GateOutcome::Discarded:
        ++m_counters.discarded;
        return;
    case GateOutcome::Straddled:
        // A byte was lost or added: the frames no longer start where the
        // threshold expects. Realign at the next pause instead of storing
        // readings built from two halves.
        ++m_counters.straddled;
        if (m_steps.resyncLink)
            m_steps.resyncLink();
        return;
    case GateOutcome::Accepted:
        break;
    }

    ++m_counters.accepted;
    if (m_steps.record)
        m_steps.record(decodeFrame(gate.frame), gate.frame);
}

} // namespace ampertrace
