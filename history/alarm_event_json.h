// An alarm's change of state read back from the journal, where its event
// keeps alarmEventJson's flat object as its detail. Standard C++ only, so
// that the history's core and the command-line tool read it without a
// toolkit. A detail that is not such an object (cut short, another shape, a
// field of the wrong kind or an unknown name) gives none, never a guess.
#pragma once

#include "alarm/alarm_monitor.h"

#include <optional>
#include <string_view>

namespace ampertrace
{

// The event of `json`: "event", "number", "quantity", "bound", "limit",
// "value" (a number, or null for an overload) and "state" must be there;
// "from", "utc_ms" and "overload" (false, "positive" or "negative"; true in
// older journals, for the meter's OL) are taken when there; other fields are
// passed over.
std::optional<AlarmEvent> parseAlarmEventJson(std::string_view json);

} // namespace ampertrace
