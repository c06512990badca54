#include "link/link_reception.h"

namespace ampertrace
{

LinkReception::LinkReception(SerialControl &comm, LinkTimer &watch, LinkTimer &quiet)
    : m_comm(comm), m_watch(watch), m_quiet(quiet)
{
}

void LinkReception::setReceiveSteps(const ReadingLog &log, ReceiveSteps steps)
{
    if (!steps.resyncLink)
        steps.resyncLink = [this] { resync(); };
    m_handler = std::make_unique<ReceiveHandler>(m_comm, log, std::move(steps));
}

void LinkReception::onComm()
{
    // Each arrival at or above the threshold restarts the quiet time, so a
    // frame is taken only once the line has gone quiet after it.
    if (m_comm.commEvent() == SerialControl::kEventReceive)
        m_quiet.start();
}

void LinkReception::quietElapsed()
{
    if (m_handler)
        m_handler->onComm();
}

LinkReception::WatchOutcome LinkReception::watchTick()
{
    if (!m_comm.portOpen()) {
        m_watch.stop();
        return WatchOutcome::PortClosed;
    }
    if (m_comm.inBufferCount() >= 1) {
        m_comm.setInBufferCount(0);
        return WatchOutcome::Discarded;
    }
    // Nothing arrived for a whole tick: the meter is between two frames.
    m_comm.setRThreshold(kFrameThreshold);
    m_watch.stop();
    return WatchOutcome::Armed;
}

void LinkReception::resync()
{
    m_quiet.stop();
    m_comm.setRThreshold(0);
    if (m_comm.portOpen())
        m_watch.start();
}

void LinkReception::stop()
{
    m_quiet.stop();
    m_watch.stop();
    m_comm.setRThreshold(0);
}

bool LinkReception::isArmed() const
{
    return m_comm.portOpen() && m_comm.rThreshold() == kFrameThreshold;
}

} // namespace ampertrace
