// Home Assistant's MQTT discovery of a meter's quantities: for each quantity
// the meter measures, a retained config message that makes it a sensor of
// the meter's device there, and the state topic that carries each reading's
// value in the sensor's unit; for each limit alarm, a retained config that
// makes it a problem sensor on the retained alarm state.
#pragma once

#include "publish/publish_options.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ampertrace
{

struct DiscoveryQuantity {
    std::string_view baseUnit;    // as the readings' base_unit names it: "V", "Ω", ...
    std::string_view word;        // in topics and ids: "voltage", "resistance", ...
    std::string_view name;        // the sensor's name: "Voltage"
    std::string_view unit;        // unit_of_measurement: the states are in it
    int exponent = 0;             // the unit is 10^exponent of the base unit
    int precision = 0;            // suggested_display_precision: decimals shown
    std::string_view deviceClass; // empty where Home Assistant has none
};

// The quantity of a reading whose base unit is `baseUnit`; none for a unit
// the meter does not name.
std::optional<DiscoveryQuantity> discoveryQuantityOf(std::string_view baseUnit);

// "DISCOVERY_PREFIX/sensor/METER_WORD/config".
std::string discoveryConfigTopic(const PublishSetup &setup, const DiscoveryQuantity &quantity);
// "PREFIX/METER/state/WORD".
std::string discoveryStateTopic(const PublishSetup &setup, const DiscoveryQuantity &quantity);

// The config message of `quantity`: name, unique_id, state_topic,
// value_template, device_class (where there is one), unit_of_measurement,
// suggested_display_precision, state_class, availability_topic with its
// payloads, device and origin. `version` is Ampertrace's; `simulated` says
// so in the device's model.
std::string discoveryConfigJson(const PublishSetup &setup, const DiscoveryQuantity &quantity,
                                std::string_view version, bool simulated);

// A reading's value in the sensor's unit as a JSON number; null for an
// overload, which Home Assistant shows as unknown.
std::string discoveryStatePayload(std::optional<double> value);

// "DISCOVERY_PREFIX/binary_sensor/METER_WORD_alarm/config": the alarm of the
// limit of `quantity`.
std::string discoveryAlarmConfigTopic(const PublishSetup &setup, const DiscoveryQuantity &quantity);

// The config message of the alarm of `quantity`'s limit: a binary sensor of
// the class problem on the retained alarm state (PREFIX/METER/alarm), on
// while that limit's "state" there is one of `activeStates`, off while it is
// another, unknown while the state holds no limit of the quantity; the
// limit's figures as its attributes ("alarm_state", "bound", "value",
// "overload", "low", "high", "number", "since"); availability, device and
// origin as the sensors have them.
std::string discoveryAlarmConfigJson(const PublishSetup &setup, const DiscoveryQuantity &quantity,
                                     const std::vector<std::string_view> &activeStates,
                                     std::string_view version, bool simulated);

} // namespace ampertrace
