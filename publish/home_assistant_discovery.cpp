#include "publish/home_assistant_discovery.h"

#include "decoder/reading_json.h"

#include <array>

namespace ampertrace
{

namespace
{

constexpr std::array<DiscoveryQuantity, 7> kQuantities{{
    {"V", "voltage", "Voltage", "V", "voltage"},
    {"A", "current", "Current", "A", "current"},
    {"\u03A9", "resistance", "Resistance", "\u03A9", ""},
    {"Hz", "frequency", "Frequency", "Hz", "frequency"},
    {"F", "capacitance", "Capacitance", "F", ""},
    {"\u00B0C", "temperature", "Temperature", "\u00B0C", "temperature"},
    {"%", "duty", "Duty cycle", "%", ""},
}};

std::string uniqueIdOf(const PublishSetup &setup)
{
    return "ampertrace_" + setup.meterId;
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
            ",\"state_class\":\"measurement\"" +
            ",\"availability_topic\":" + jsonString(setup.topic("status")) +
            ",\"payload_available\":" + jsonString(kStatusOnline) +
            ",\"payload_not_available\":" + jsonString(kStatusOffline) +
            ",\"device\":{\"identifiers\":[" + jsonString(uniqueIdOf(setup)) +
            "],\"name\":" + jsonString(setup.meterId) + ",\"model\":" +
            jsonString(simulated ? "Virtual meter (simulated readings)" : "Digital multimeter") +
            "},\"origin\":{\"name\":\"Ampertrace\",\"sw_version\":" + jsonString(version) + "}}";
    return json;
}

std::string discoveryStatePayload(std::optional<double> baseValue)
{
    return baseValue ? jsonNumber(*baseValue) : std::string("null");
}

} // namespace ampertrace
