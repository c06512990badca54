// A session's events as the history shows them, each at its time with a
// text for people: the port lost and back, and the limit alarms read back
// from the JSON the journal keeps of them. An alarm whose detail cannot be
// read is left out: its mark and text could only be guesses.
#pragma once

#include "alarm/alarm_monitor.h"
#include "journal/journal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ampertrace
{

struct SessionEvent {
    enum class Kind { PortLost, PortBack, Alarm, Other };
    Kind kind = Kind::Other;
    std::int64_t atMs = 0;
    // For an alarm: its change of state, at `atMs`.
    std::optional<AlarmEvent> alarm;
    // "Port lost: /dev/ttyUSB0: the device went away", "Port back", the
    // alarm's text ("V below 1.0000 V: 900.00 mV (reading 12), alarm
    // raised"), or "kind: detail" for any other kind.
    std::string text;
};

// `events` as shown, in the order given; alarms that cannot be read left out.
std::vector<SessionEvent> sessionEvents(const std::vector<JournalEvent> &events);

// The alarms among `events`.
std::vector<AlarmEvent> alarmsOf(const std::vector<SessionEvent> &events);

} // namespace ampertrace
