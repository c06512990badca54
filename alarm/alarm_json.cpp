#include "alarm/alarm_json.h"

#include "alarm/alarm_limit.h"
#include "alarm/flat_json.h"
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

template <typename Enum, std::size_t N>
std::optional<Enum> namedAs(const std::string *name, const Enum (&values)[N],
                            const char *(*nameOf)(Enum))
{
    if (!name)
        return std::nullopt;
    for (const Enum value : values)
        if (*name == nameOf(value))
            return value;
    return std::nullopt;
}

constexpr AlarmEvent::Kind kKinds[] = {AlarmEvent::Kind::Raised, AlarmEvent::Kind::Acknowledged,
                                       AlarmEvent::Kind::Cleared};
constexpr AlarmBound kBounds[] = {AlarmBound::Low, AlarmBound::High};
constexpr AlarmState kStates[] = {AlarmState::Normal, AlarmState::Active, AlarmState::Acknowledged,
                                  AlarmState::ClearedUnacknowledged};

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

std::optional<AlarmEvent> parseAlarmEventJson(std::string_view json)
{
    const std::optional<FlatJsonObject> fields = parseFlatJsonObject(json);
    if (!fields)
        return std::nullopt;
    const std::optional<AlarmEvent::Kind> kind =
        namedAs(jsonText(*fields, "event"), kKinds, alarmEventKindName);
    const std::optional<AlarmBound> bound =
        namedAs(jsonText(*fields, "bound"), kBounds, alarmBoundName);
    const std::optional<AlarmState> state =
        namedAs(jsonText(*fields, "state"), kStates, alarmStateName);
    const std::string *quantity = jsonText(*fields, "quantity");
    const FlatJsonValue *number = jsonField(*fields, "number");
    const FlatJsonValue *limit = jsonField(*fields, "limit");
    const FlatJsonValue *value = jsonField(*fields, "value");
    if (!kind || !bound || !state || !quantity || quantity->empty() || !number || !limit || !value)
        return std::nullopt;

    AlarmEvent event;
    event.kind = *kind;
    event.bound = *bound;
    event.to = *state;
    event.quantity = *quantity;
    const std::optional<std::int32_t> n = jsonInteger<std::int32_t>(*number);
    const std::optional<double> l = jsonDouble(*limit);
    if (!n || !l)
        return std::nullopt;
    event.number = *n;
    event.limit = *l;
    if (!std::holds_alternative<std::nullptr_t>(*value)) {
        event.value = jsonDouble(*value);
        if (!event.value)
            return std::nullopt;
    }
    // Which overload: "positive" or "negative"; journals of before the two
    // were told apart say true, which was the meter's OL.
    if (const FlatJsonValue *overload = jsonField(*fields, "overload")) {
        if (const bool *flag = std::get_if<bool>(overload)) {
            event.overload = *flag ? Overload::Positive : Overload::None;
        } else {
            const std::string *word = std::get_if<std::string>(overload);
            if (word && *word == overloadName(Overload::Positive))
                event.overload = Overload::Positive;
            else if (word && *word == overloadName(Overload::Negative))
                event.overload = Overload::Negative;
            else
                return std::nullopt;
        }
    } else if (!event.value) {
        event.overload = Overload::Positive;
    }
    if (event.value)
        event.overload = Overload::None;
    if (const FlatJsonValue *from = jsonField(*fields, "from")) {
        const std::optional<AlarmState> s =
            namedAs(std::get_if<std::string>(from), kStates, alarmStateName);
        if (!s)
            return std::nullopt;
        event.from = *s;
    }
    if (const FlatJsonValue *utc = jsonField(*fields, "utc_ms")) {
        const std::optional<std::int64_t> ms = jsonInteger<std::int64_t>(*utc);
        if (!ms)
            return std::nullopt;
        event.utcMs = *ms;
    }
    return event;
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
