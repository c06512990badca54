#include "publish/home_assistant_discovery.h"

#include "decoder/reading_json.h"

#include <array>

namespace ampertrace
{

namespace
{

// Each quantity in a unit its readings are read in, one Home Assistant
// takes for its device class (voltage: µV to MV; current: mA and A;
// frequency: Hz to GHz; resistance and capacitance have no class, so any
// unit), shown to the resolution of the ranges mostly used: 22.000 V,
// the milliampere ranges' 0.001 mA, 22.000 kΩ, 22.00 Hz, 22.000 nF (2.2 nF,
// not 2.2e-09 F), the duty cycle's 0.1 %.
constexpr std::array<DiscoveryQuantity, 7> kQuantities{{
    {"V", "voltage", "Voltage", "V", 0, 3, "voltage"},
    {"A", "current", "Current", "mA", -3, 3, "current"},
    {"\u03A9", "resistance", "Resistance", "k\u03A9", 3, 3, ""},
    {"Hz", "frequency", "Frequency", "Hz", 0, 2, "frequency"},
    {"F", "capacitance", "Capacitance", "nF", -9, 3, ""},
    {"\u00B0C", "temperature", "Temperature", "\u00B0C", 0, 1, "temperature"},
    {"%", "duty", "Duty cycle", "%", 0, 1, ""},
}};

std::string uniqueIdOf(const PublishSetup &setup)
{
    return "ampertrace_" + setup.meterId;
}

// What every entity of the meter shares: its availability, device and origin.
std::string sharedFields(const PublishSetup &setup, std::string_view version, bool simulated)
{
    return ",\"availability_topic\":" + jsonString(setup.topic("status")) +
           ",\"payload_available\":" + jsonString(kStatusOnline) +
           ",\"payload_not_available\":" + jsonString(kStatusOffline) +
           ",\"device\":{\"identifiers\":[" + jsonString(uniqueIdOf(setup)) +
           "],\"name\":" + jsonString(setup.meterId) + ",\"model\":" +
           jsonString(simulated ? "Virtual meter (simulated readings)" : "Digital multimeter") +
           "},\"origin\":{\"name\":\"Ampertrace\",\"sw_version\":" + jsonString(version) + "}";
}

} // namespace

std::optional<DiscoveryQuantity> discoveryQuantityOf(std::string_view baseUnit)
{
    for (const DiscoveryQuantity &quantity : kQuantities)
        if (quantity.baseUnit == baseUnit)
            return quantity;
    return std::nullopt;
}

std::string discoveryConfigTopic(const PublishSetup &setup, const DiscoveryQuantity &quantity)
{
    return setup.discoveryPrefix + "/sensor/" + setup.meterId + "_" + std::string(quantity.word) +
           "/config";
}

std::string discoveryStateTopic(const PublishSetup &setup, const DiscoveryQuantity &quantity)
{
    return setup.topic("state/" + std::string(quantity.word));
}

std::string discoveryConfigJson(const PublishSetup &setup, const DiscoveryQuantity &quantity,
                                std::string_view version, bool simulated)
{
    std::string json = "{\"name\":" + jsonString(quantity.name) + ",\"unique_id\":" +
                       jsonString(uniqueIdOf(setup) + "_" + std::string(quantity.word)) +
                       ",\"state_topic\":" + jsonString(discoveryStateTopic(setup, quantity)) +
                       // The payload is a JSON number, or null for an overload: the
                       // template turns null into no value, which shows as unknown.
                       ",\"value_template\":\"{{ value_json }}\"";
    if (!quantity.deviceClass.empty())
        json += ",\"device_class\":" + jsonString(quantity.deviceClass);
    json += ",\"unit_of_measurement\":" + jsonString(quantity.unit) +
            ",\"suggested_display_precision\":" + std::to_string(quantity.precision) +
            ",\"state_class\":\"measurement\"" + sharedFields(setup, version, simulated) + "}";
    return json;
}

std::string discoveryStatePayload(std::optional<double> value)
{
    return value ? jsonNumber(*value) : std::string("null");
}

std::string discoveryAlarmConfigTopic(const PublishSetup &setup, const DiscoveryQuantity &quantity)
{
    return setup.discoveryPrefix + "/binary_sensor/" + setup.meterId + "_" +
           std::string(quantity.word) + "_alarm/config";
}

std::string discoveryAlarmConfigJson(const PublishSetup &setup, const DiscoveryQuantity &quantity,
                                     const std::vector<std::string_view> &activeStates,
                                     std::string_view version, bool simulated)
{
    // The retained state lists every limit; the templates pick this one's
    // by its quantity. A state without it leaves the sensor unknown
    // ("None"), and its attributes empty.
    const std::string pick = "{% set l = value_json.alarms | selectattr('quantity', 'eq', '" +
                             std::string(quantity.baseUnit) + "') | first %}";
    std::string active;
    for (const std::string_view state : activeStates)
        active += (active.empty() ? "'" : ", '") + std::string(state) + "'";
    const std::string state = pick + "{% if l is not defined %}None{% elif l.state in [" + active +
                              "] %}ON{% else %}OFF{% endif %}";
    // "state" is not an attribute Home Assistant takes: the limit's state
    // is "alarm_state" there.
    const std::string attributes =
        pick + "{{ {'alarm_state': l.state, 'bound': l.bound, 'value': l.value, "
               "'overload': l.overload, 'low': l.low, 'high': l.high, 'number': l.number, "
               "'since': l.since} | tojson if l is defined else '{}' }}";
    const std::string id = uniqueIdOf(setup) + "_" + std::string(quantity.word) + "_alarm";
    return "{\"name\":" + jsonString(std::string(quantity.name) + " alarm") +
           ",\"unique_id\":" + jsonString(id) + ",\"device_class\":\"problem\"" +
           ",\"state_topic\":" + jsonString(setup.topic("alarm")) +
           ",\"value_template\":" + jsonString(state) +
           ",\"json_attributes_topic\":" + jsonString(setup.topic("alarm")) +
           ",\"json_attributes_template\":" + jsonString(attributes) +
           sharedFields(setup, version, simulated) + "}";
}

} // namespace ampertrace
