// How the link takes frames off the line: the link watch arms reception in a
// pause between frames, each arrival that brings the waiting bytes to the
// threshold restarts the quiet time, and once the line has been quiet the
// receive handler judges what waits. Toolkit-free: the timers are given from
// outside, so the same decisions run on the program's timers and on a test's
// clock.
#pragma once

#include "link/receive_handler.h"
#include "log/reading_log.h"
#include "platform/serial/serial_control.h"

#include <memory>

namespace ampertrace
{

// A timer the reception starts and stops; its owner calls back when it fires.
class LinkTimer
{
public:
    virtual ~LinkTimer() = default;
    // (Re)starts the timer's interval from now.
    virtual void start() = 0;
    virtual void stop() = 0;
};

class LinkReception
{
public:
    // The receive threshold of an armed link: one frame.
    static constexpr int kFrameThreshold = kFrameSize;

    // `watch` repeats every link-watch pause; `quiet` fires once, the quiet
    // time after it was last started.
    LinkReception(SerialControl &comm, LinkTimer &watch, LinkTimer &quiet);

    // The receive handler that takes frames once the link is armed. Without a
    // resync step of their own, the steps realign through resync().
    void setReceiveSteps(const ReadingLog &log, ReceiveSteps steps);
    const ReceiveHandler *receiveHandler() const { return m_handler.get(); }

    // The serial control's receive event: the quiet time starts again.
    void onComm();
    // The quiet timer fired: the receive handler judges what waits.
    void quietElapsed();

    enum class WatchOutcome {
        PortClosed, // the port was closed under the watch; it stopped
        Discarded,  // bytes arrived during the tick; they were thrown away
        Armed,      // a whole tick without a byte: armed in a pause; the watch stopped
    };
    // A tick of the link watch.
    WatchOutcome watchTick();

    // Starts aligning: threshold 0 and the link watch running (after an
    // opening, or to realign at the next pause).
    void resync();
    // The port closed: no more judging, no watch.
    void stop();

    bool isArmed() const;

private:
    SerialControl &m_comm;
    LinkTimer &m_watch;
    LinkTimer &m_quiet;
    std::unique_ptr<ReceiveHandler> m_handler;
};

} // namespace ampertrace
