// The serial control's receive event: one whole frame is numbered, decoded,
// shown on the panel and recorded; anything else waiting is thrown away.
#pragma once

#include "decoder/reading.h"
#include "link/receive_gate.h"
#include "link/serial_control.h"
#include "log/reading_log.h"

#include <functional>

namespace ampertrace
{

struct ReceiveSteps {
    // Numbers the record and opens its grid row, before decoding; the frame
    // goes with the record.
    std::function<void(const MeterFrame &)> openRecord;
    // Writes the reading onto the meter panel.
    std::function<void(const Reading &)> applyReading;
    // Stores the reading and updates grid, MIN/MAX and charts.
    std::function<void(const Reading &)> recordReading;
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
