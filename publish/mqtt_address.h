// Where readings are published: the broker's address as the command line
// gives it (mqtt://HOST[:PORT][/PREFIX] or mqtts://...), and the meter's name
// in the topics.
#pragma once

#include <string>
#include <string_view>

namespace ampertrace
{

inline constexpr const char *kDefaultTopicPrefix = "ampertrace";

struct MqttAddress {
    bool tls = false; // mqtts://
    std::string host;
    int port = 1883;
    std::string prefix = kDefaultTopicPrefix; // topic levels before the meter's name

    // The address written out in full: "mqtt://127.0.0.1:1883/ampertrace".
    std::string text() const;
};

// Parses an address; false with `error` for one that cannot be used. A user
// or password in the address is refused: they belong in a credentials file,
// never on a command line.
bool parseMqttAddress(std::string_view text, MqttAddress &out, std::string &error);

// True for a host on this machine: "localhost", 127.0.0.0/8 and ::1.
bool isLoopbackHost(std::string_view host);

// A meter's name in topics: letters, digits, '-' and '_' only, and not empty,
// so that it never opens a wildcard ('+', '#') or another topic level ('/').
bool isValidMeterId(std::string_view id);

// The name of a meter nobody named: the bridge's serial number, else the
// port's name, with every character a name may not hold made a '_'.
std::string meterIdFromPort(std::string_view serialNumber, std::string_view devicePath);

} // namespace ampertrace
