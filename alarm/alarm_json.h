// Alarms as other systems and people read them: each change of state as one
// JSON object (the journal's event, the broker's event message, the input of
// the command run on an alarm), read back from the journal, and as a line of
// text, and the state of every limit as one JSON object (the broker's
// retained alarm message).
#pragma once

#include "alarm/alarm_monitor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ampertrace
{

// {"event":"raised","time":ISO 8601,"utc_ms":N,"number":N,"quantity":"V",
//  "bound":"low","limit":3,"value":2.95 (null for an overload),
//  "overload":false ("positive" or "negative" for an overload),
//  "from":"normal","state":"active-unacknowledged"}
// Numbers are in the quantity's base unit.
std::string alarmEventJson(const AlarmEvent &event);

// The event of `json`, as the journal keeps it for the history and `journal
// show`: "event", "number", "quantity", "bound", "limit", "value" (a number,
// or null for an overload) and "state" must be there; "from", "utc_ms" and
// "overload" (false, "positive" or "negative"; true in older journals, for
// the meter's OL) are taken when there; other fields are passed over. A text
// that is not such an object (cut short, another shape, a field of the wrong
// kind or an unknown name) gives none, never a guess.
std::optional<AlarmEvent> parseAlarmEventJson(std::string_view json);

// {"time":ISO 8601 of `utcMs`,"alarms":[{"quantity":"V","low":3,"high":null,
//  "deadband_percent":1,"state":"normal","bound":null,"value":3.3,
//  "overload":false (as in an event),"number":12,"since":ISO 8601 or null}, ...]}
std::string alarmStateJson(const AlarmMonitor &monitor, std::int64_t utcMs);

// A reading as the alarms' texts give it: "2.9500 V", "overload" (the
// meter's OL), "negative overload" (its -OL), "no reading".
std::string alarmReadingText(const std::optional<double> &value, Overload overload,
                             std::string_view quantity);

// "V below 3 V: 2.9500 V (reading 12), alarm raised" and the like, for
// standard error and the desktop's notification.
std::string alarmEventText(const AlarmEvent &event);

// The short text the panel shows while an alarm waits: "LOW ALARM",
// "HIGH ALARM", "ALARM CLEARED".
std::string alarmShortText(const AlarmStatus &status);

// How a limit stands, for people: "normal", "HIGH ALARM, not acknowledged",
// "HIGH ALARM, acknowledged", "ALARM CLEARED, not acknowledged".
std::string alarmStatusText(const AlarmStatus &status);

} // namespace ampertrace
