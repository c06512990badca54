// Follows the recording and raises, acknowledges and ends alarms as readings
// cross their limits, as process-alarm practice has it:
//
//   normal -> active (not acknowledged) -> acknowledged (still active) -> normal
//                      \-> cleared before acknowledged -> (acknowledge) -> normal
//
// An alarm that ends before anybody acknowledged it stays shown until
// somebody does; a reading beyond a bound raises it again. An overload lies
// beyond the end of the range it was measured in: the meter's OL beyond a
// high bound (and inside a low one), its -OL beyond a low bound (and inside
// a high one). A reading of another quantity (the dial turned) leaves every
// alarm as it was. Every change of state is told to the monitor's
// listeners, in the order they were added.
#pragma once

#include "alarm/alarm_limit.h"
#include "decoder/unit_scale.h"
#include "log/record_listener.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ampertrace
{

enum class AlarmState {
    Normal,
    Active,                // beyond its bound, not acknowledged
    Acknowledged,          // still beyond its bound, acknowledged
    ClearedUnacknowledged, // back within its bound, not acknowledged yet
};

// "normal", "active-unacknowledged", "active-acknowledged",
// "cleared-unacknowledged".
const char *alarmStateName(AlarmState state);

// Whether the reading is beyond its bound, acknowledged or not.
inline bool isActive(AlarmState state)
{
    return state == AlarmState::Active || state == AlarmState::Acknowledged;
}

// Whether the alarm asks for somebody's attention (shown until acknowledged).
inline bool needsAcknowledging(AlarmState state)
{
    return state == AlarmState::Active || state == AlarmState::ClearedUnacknowledged;
}

// How a limit stands now.
struct AlarmStatus {
    AlarmLimit limit;
    AlarmState state = AlarmState::Normal;
    // The bound crossed by the alarm being shown; none while normal.
    std::optional<AlarmBound> bound;
    // The newest reading of the quantity (none: an overload, or none yet).
    std::optional<double> value;
    Overload overload = Overload::None; // which, when it is one
    std::int32_t number = 0;            // its number, 0 without one
    std::int64_t sinceMs = 0;           // UTC of the last change of state, 0 without one
};

// One change of state.
struct AlarmEvent {
    enum class Kind {
        Raised,       // normal or cleared-unacknowledged -> active
        Acknowledged, // active -> acknowledged, or cleared-unacknowledged -> normal
        Cleared,      // active -> cleared-unacknowledged, or acknowledged -> normal
    };
    Kind kind = Kind::Raised;
    std::int64_t utcMs = 0;
    std::int32_t number = 0; // the reading that caused it (the newest one for an acknowledgement)
    std::string quantity;
    AlarmBound bound = AlarmBound::Low;
    double limit = 0;                   // the bound, in the base unit
    std::optional<double> value;        // the reading, in the base unit; none: an overload
    Overload overload = Overload::None; // which, when it is one
    AlarmState from = AlarmState::Normal;
    AlarmState to = AlarmState::Normal;
};

// "raised", "acknowledged", "cleared".
const char *alarmEventKindName(AlarmEvent::Kind kind);

class AlarmListener
{
public:
    virtual ~AlarmListener() = default;
    // `event` has happened; `monitor` already shows the new state.
    virtual void alarmChanged(const AlarmEvent &event, const class AlarmMonitor &monitor) = 0;
    // The monitor's limits were replaced (setLimits): its statuses are new.
    virtual void alarmLimitsChanged(const class AlarmMonitor &) {}
};

class AlarmMonitor : public RecordListener
{
public:
    explicit AlarmMonitor(std::vector<AlarmLimit> limits = {});

    // Takes new limits at once: a limit kept as it was keeps its state; one
    // changed starts again from normal with the next reading; one removed is
    // gone without an event. Listeners are told.
    void setLimits(std::vector<AlarmLimit> limits);
    const std::vector<AlarmStatus> &statuses() const { return m_statuses; }
    const AlarmStatus *statusOf(const std::string &quantity) const;
    bool empty() const { return m_statuses.empty(); }

    // Whether any alarm waits to be acknowledged.
    bool needsAcknowledging() const;
    // Whether any alarm is active (acknowledged or not).
    bool anyActive() const;

    // Acknowledges every alarm that waits for it, at `utcMs`; the number of
    // alarms acknowledged.
    int acknowledgeAll(std::int64_t utcMs);
    // Acknowledges the alarm of `quantity`; false when it waited for none.
    bool acknowledge(const std::string &quantity, std::int64_t utcMs);

    // Each must outlive the monitor, or be removed first.
    void addListener(AlarmListener &listener);
    void removeListener(AlarmListener &listener);

    // The recording: each record is compared with the limit of its quantity.
    void recordStored(const StoredRecord &stored) override;
    void logCleared(LogClearCause) override {}

    // The same for a reading given in the base unit of `quantity` (none: the
    // overload `overload`), numbered `number`, taken at `utcMs`.
    void take(const std::string &quantity, std::optional<double> value, Overload overload,
              std::int32_t number, std::int64_t utcMs);

private:
    void change(AlarmStatus &status, AlarmEvent::Kind kind, AlarmState to, AlarmBound bound,
                std::int64_t utcMs);

    std::vector<AlarmStatus> m_statuses;
    std::vector<AlarmListener *> m_listeners;
};

} // namespace ampertrace
