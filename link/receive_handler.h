// The serial control's receive event: what waits is judged by the gate (how
// our meter's frames are found: by the pauses between them); one whole frame
// is decoded and its reading handed on, with the frame, to the recording
// chain; anything else waiting is thrown away.
#pragma once

#include "decoder/reading.h"
#include "link/receive_gate.h"
#include "log/reading_log.h"
#include "platform/serial/serial_control.h"

#include <functional>

namespace ampertrace
{

struct ReceiveSteps {
    // Takes each reading, with the frame it was decoded from: the recording
    // chain (chain.record), which makes the record once and hands it to the
    // journal, the files, the alarms and whatever shows it. It does not care
    // how the frame was found nor which meter family decoded it.
    std::function<void(const Reading &, const MeterFrame &)> record;
    // Hands the line back to the link watch so reception realigns at a pause.
    std::function<void()> resyncLink;
};

class ReceiveHandler
{
public:
    ReceiveHandler(SerialControl &comm, const ReadingLog &log, ReceiveSteps steps);

    // The OnComm handler.
    void onComm();

    // Counts since start, for the status of the link and for tests.
    struct Counters {
        long accepted = 0;
        long discarded = 0;
        long straddled = 0;
    };
    const Counters &counters() const { return m_counters; }

private:
    SerialControl &m_comm;
    const ReadingLog &m_log;
    ReceiveSteps m_steps;
    Counters m_counters;
};

} // namespace ampertrace
