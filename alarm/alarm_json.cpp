#include "alarm/alarm_json.h"

#include "decoder/reading_json.h"
#include "decoder/value_units.h"
#include "log/iso_time.h"

namespace ampertrace
{

namespace
{

std::string numberOrNull(const std::optional<double> &value)
{
    return value ? jsonNumber(*value) : std::string("null");
}

} // namespace

std::string alarmEventJson(const AlarmEvent &event)
{
    return "{\"event\":" + jsonString(alarmEventKindName(event.kind)) +
           ",\"time\":" + jsonString(isoLocalTime(event.utcMs)) +
           ",\"utc_ms\":" + std::to_string(event.utcMs) +
           ",\"number\":" + std::to_string(event.number) +
           ",\"quantity\":" + jsonString(event.quantity) +
           ",\"bound\":" + jsonString(alarmBoundName(event.bound)) +
           ",\"limit\":" + jsonNumber(event.limit) + ",\"value\":" + numberOrNull(event.value) +
           ",\"overload\":" + overloadJson(event.value ? Overload::None : event.overload) +
           ",\"from\":" + jsonString(alarmStateName(event.from)) +
           ",\"state\":" + jsonString(alarmStateName(event.to)) + "}";
}

std::string alarmStateJson(const AlarmMonitor &monitor, std::int64_t utcMs)
{
    std::string alarms;
    for (const AlarmStatus &status : monitor.statuses()) {
        if (!alarms.empty())
            alarms += ',';
        const bool seen = status.number != 0;
        alarms +=
            "{\"quantity\":" + jsonString(status.limit.quantity) +
            ",\"low\":" + numberOrNull(status.limit.low) +
            ",\"high\":" + numberOrNull(status.limit.high) +
            ",\"deadband_percent\":" + jsonNumber(status.limit.deadbandPercent) +
            ",\"state\":" + jsonString(alarmStateName(status.state)) + ",\"bound\":" +
            (status.bound ? jsonString(alarmBoundName(*status.bound)) : std::string("null")) +
            ",\"value\":" + numberOrNull(status.value) +
            ",\"overload\":" + overloadJson(status.value ? Overload::None : status.overload) +
            ",\"number\":" + (seen ? std::to_string(status.number) : std::string("null")) +
            ",\"since\":" +
            (status.sinceMs != 0 ? jsonString(isoLocalTime(status.sinceMs)) : std::string("null")) +
            "}";
    }
    return "{\"time\":" + jsonString(isoLocalTime(utcMs)) + ",\"alarms\":[" + alarms + "]}";
}

std::string alarmReadingText(const std::optional<double> &value, Overload overload,
                             std::string_view quantity)
{
    if (value)
        return valueWithUnit(*value, quantity);
    switch (overload) {
    case Overload::Positive:
        return "overload";
    case Overload::Negative:
        return "negative overload";
    case Overload::None:
        break;
    }
    return "no reading";
}

std::string alarmEventText(const AlarmEvent &event)
{
    // An event without a value is an overload: the meter's OL unless it says which.
    const Overload overload =
        event.overload == Overload::None ? Overload::Positive : event.overload;
    const std::string value = alarmReadingText(event.value, overload, event.quantity);
    const std::string bound = std::string(event.bound == AlarmBound::Low ? "below " : "above ") +
                              valueWithUnit(event.limit, event.quantity);
    std::string what;
    switch (event.kind) {
    case AlarmEvent::Kind::Raised:
        what = "alarm raised";
        break;
    case AlarmEvent::Kind::Acknowledged:
        what = event.to == AlarmState::Normal ? "alarm acknowledged, cleared before"
                                              : "alarm acknowledged, still active";
        break;
    case AlarmEvent::Kind::Cleared:
        what = event.to == AlarmState::Normal ? "alarm cleared"
                                              : "alarm cleared, not acknowledged yet";
        break;
    }
    return event.quantity + " " + bound + ": " + value + " (reading " +
           std::to_string(event.number) + "), " + what;
}

std::string alarmShortText(const AlarmStatus &status)
{
    if (status.state == AlarmState::ClearedUnacknowledged)
        return "ALARM CLEARED";
    if (status.state == AlarmState::Normal || !status.bound)
        return {};
    return *status.bound == AlarmBound::Low ? "LOW ALARM" : "HIGH ALARM";
}

std::string alarmStatusText(const AlarmStatus &status)
{
    switch (status.state) {
    case AlarmState::Normal:
        break;
    case AlarmState::Active:
    case AlarmState::ClearedUnacknowledged:
        return alarmShortText(status) + ", not acknowledged";
    case AlarmState::Acknowledged:
        return alarmShortText(status) + ", acknowledged";
    }
    return "normal";
}

} // namespace ampertrace
