#include "alarm/alarm_monitor.h"

#include "decoder/unit_scale.h"
#include "log/log_writers.h"

#include <algorithm>

namespace ampertrace
{

const char *alarmStateName(AlarmState state)
{
    switch (state) {
    case AlarmState::Normal:
        return "normal";
    case AlarmState::Active:
        return "active-unacknowledged";
    case AlarmState::Acknowledged:
        return "active-acknowledged";
    case AlarmState::ClearedUnacknowledged:
        return "cleared-unacknowledged";
    }
    return "normal";
}

const char *alarmEventKindName(AlarmEvent::Kind kind)
{
    switch (kind) {
    case AlarmEvent::Kind::Raised:
        return "raised";
    case AlarmEvent::Kind::Acknowledged:
        return "acknowledged";
    case AlarmEvent::Kind::Cleared:
        return "cleared";
    }
    return "raised";
}

AlarmMonitor::AlarmMonitor(std::vector<AlarmLimit> limits)
{
    setLimits(std::move(limits));
}

void AlarmMonitor::setLimits(std::vector<AlarmLimit> limits)
{
    std::vector<AlarmStatus> statuses;
    statuses.reserve(limits.size());
    for (AlarmLimit &limit : limits) {
        const AlarmStatus *kept = statusOf(limit.quantity);
        if (kept && kept->limit == limit) {
            statuses.push_back(*kept);
        } else {
            AlarmStatus fresh;
            fresh.limit = std::move(limit);
            statuses.push_back(std::move(fresh));
        }
    }
    m_statuses = std::move(statuses);
    for (AlarmListener *listener : std::vector<AlarmListener *>(m_listeners))
        listener->alarmLimitsChanged(*this);
}

const AlarmStatus *AlarmMonitor::statusOf(const std::string &quantity) const
{
    for (const AlarmStatus &status : m_statuses)
        if (status.limit.quantity == quantity)
            return &status;
    return nullptr;
}

bool AlarmMonitor::needsAcknowledging() const
{
    return std::any_of(m_statuses.begin(), m_statuses.end(), [](const AlarmStatus &s) {
        return ampertrace::needsAcknowledging(s.state);
    });
}

bool AlarmMonitor::anyActive() const
{
    return std::any_of(m_statuses.begin(), m_statuses.end(),
                       [](const AlarmStatus &s) { return isActive(s.state); });
}

int AlarmMonitor::acknowledgeAll(std::int64_t utcMs)
{
    int acknowledged = 0;
    for (const AlarmStatus &status : std::vector<AlarmStatus>(m_statuses))
        if (acknowledge(status.limit.quantity, utcMs))
            ++acknowledged;
    return acknowledged;
}

bool AlarmMonitor::acknowledge(const std::string &quantity, std::int64_t utcMs)
{
    for (AlarmStatus &status : m_statuses) {
        if (status.limit.quantity != quantity || !status.bound)
            continue;
        if (status.state == AlarmState::Active) {
            change(status, AlarmEvent::Kind::Acknowledged, AlarmState::Acknowledged, *status.bound,
                   utcMs);
            return true;
        }
        if (status.state == AlarmState::ClearedUnacknowledged) {
            change(status, AlarmEvent::Kind::Acknowledged, AlarmState::Normal, *status.bound,
                   utcMs);
            return true;
        }
    }
    return false;
}

void AlarmMonitor::addListener(AlarmListener &listener)
{
    m_listeners.push_back(&listener);
}

void AlarmMonitor::removeListener(AlarmListener &listener)
{
    std::erase(m_listeners, &listener);
}

void AlarmMonitor::recordStored(const StoredRecord &stored)
{
    if (m_statuses.empty())
        return;
    // A frame that names no range keeps the log's unit of an earlier one,
    // but its value is no reading in that unit: it is left out.
    if (stored.gridUnit.empty())
        return;
    const DataRecord &record = stored.record;
    const BaseValue base = baseValueOf(record.value, stored.gridUnit, isOverloadText(record.data));
    if (base.unit.empty())
        return;
    take(std::string(base.unit), base.value, base.overload, record.number, stored.utcMs);
}

void AlarmMonitor::take(const std::string &quantity, std::optional<double> value, Overload overload,
                        std::int32_t number, std::int64_t utcMs)
{
    if (value)
        overload = Overload::None;
    else if (overload == Overload::None)
        return; // neither a value nor an overload: nothing to compare
    for (AlarmStatus &status : m_statuses) {
        if (status.limit.quantity != quantity)
            continue;
        const AlarmLimit &limit = status.limit;
        status.value = value;
        status.overload = overload;
        status.number = number;

        // An overload lies beyond the end of its range: above everything
        // the range could show, or (-OL) below it.
        const bool aboveAll = overload == Overload::Positive;
        const bool belowAll = overload == Overload::Negative;
        const bool beyondHigh = limit.high && (aboveAll || (value && *value > *limit.high));
        const bool beyondLow = limit.low && (belowAll || (value && *value < *limit.low));
        const auto backWithin = [&](AlarmBound bound) {
            if (bound == AlarmBound::Low)
                return aboveAll ||
                       (value && *value >= *limit.low + limit.deadband(AlarmBound::Low));
            return belowAll || (value && *value <= *limit.high - limit.deadband(AlarmBound::High));
        };

        if (isActive(status.state) && backWithin(*status.bound)) {
            change(status, AlarmEvent::Kind::Cleared,
                   status.state == AlarmState::Active ? AlarmState::ClearedUnacknowledged
                                                      : AlarmState::Normal,
                   *status.bound, utcMs);
        }
        if (!isActive(status.state) && (beyondHigh || beyondLow))
            change(status, AlarmEvent::Kind::Raised, AlarmState::Active,
                   beyondHigh ? AlarmBound::High : AlarmBound::Low, utcMs);
    }
}

void AlarmMonitor::change(AlarmStatus &status, AlarmEvent::Kind kind, AlarmState to,
                          AlarmBound bound, std::int64_t utcMs)
{
    AlarmEvent event;
    event.kind = kind;
    event.utcMs = utcMs;
    event.number = status.number;
    event.quantity = status.limit.quantity;
    event.bound = bound;
    event.limit = status.limit.bound(bound);
    event.value = status.value;
    event.overload = status.overload;
    event.from = status.state;
    event.to = to;

    status.state = to;
    status.bound = to == AlarmState::Normal ? std::nullopt : std::optional<AlarmBound>(bound);
    status.sinceMs = utcMs;
    for (AlarmListener *listener : std::vector<AlarmListener *>(m_listeners))
        listener->alarmChanged(event, *this);
}

} // namespace ampertrace
