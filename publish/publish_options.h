// The publishing options, the same for ampertrace-cli record and the
// program: where to (--mqtt), how to log in and verify the broker, and the
// meter's name in the topics.
#pragma once

#include "publish/credentials_file.h"
#include "publish/mqtt_address.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ampertrace
{

struct PublishOptions {
    std::string address;         // --mqtt; empty: readings are not published
    std::string caFile;          // --mqtt-ca
    std::string certFile;        // --mqtt-cert
    std::string keyFile;         // --mqtt-key
    std::string credentialsFile; // --mqtt-credentials
    bool allowPlaintext = false; // --mqtt-allow-plaintext
    std::string meterId;         // --meter-id; empty: from the port
    bool frames = false;         // --mqtt-frames
    // --mqtt-discovery [PREFIX]: Home Assistant's discovery prefix; none: no discovery.
    std::optional<std::string> discoveryPrefix;

    bool enabled() const { return !address.empty(); }
};

enum class OptionTaken { No, Yes, Error };

// The meter's status, retained on PREFIX/METER/status.
inline constexpr const char *kStatusOnline = "online";
inline constexpr const char *kStatusOffline = "offline";

// Home Assistant's own discovery prefix, which --mqtt-discovery takes without a value.
inline constexpr const char *kDefaultDiscoveryPrefix = "homeassistant";

// Whether `prefix` can be a discovery prefix: topic levels of letters,
// digits, '-' and '_', none empty, not beginning with '-'.
bool isValidDiscoveryPrefix(std::string_view prefix);

// Takes `args[i]` (and its value, moving `i` past it) when it is one of the
// publishing options. The value of --mqtt-discovery is optional: the next
// word is taken for it when it can be a discovery prefix and is not a port's
// name (COMn); --mqtt-discovery=PREFIX says it for sure.
OptionTaken takePublishOption(const std::vector<std::string> &args, std::size_t &i,
                              PublishOptions &options, std::string &error);

// Checks what can be checked before the port is open: the address, a given
// meter name, the certificate files given together, no option without
// --mqtt. The credentials are read later, by resolvePublishing.
bool checkPublishOptions(const PublishOptions &options, std::string &error);

// The help lines of the options, ending with a newline.
std::string publishUsageText();

// Everything the publisher needs, checked.
struct PublishSetup {
    MqttAddress address;
    std::string meterId;
    std::optional<MqttCredentials> credentials;
    std::string caFile;
    std::string certFile;
    std::string keyFile;
    bool frames = false;
    std::string discoveryPrefix; // empty: no Home Assistant discovery

    // The key under which the journal keeps how far each session was
    // published: the broker and the meter's topics.
    std::string target() const;
    // "PREFIX/METER/leaf".
    std::string topic(std::string_view leaf) const;
};

// Everything but the meter's name, before the port is known: the options
// checked and the credentials read, once. Credentials sent in the clear to a
// host beyond this machine are refused unless --mqtt-allow-plaintext was given.
bool preparePublishing(const PublishOptions &options, PublishSetup &out, std::string &error);

// Names the meter of a prepared setup once the port is known: --meter-id
// when it was given, else `defaultMeterId` (made from the port); false when
// that name cannot be a topic level.
bool nameMeter(PublishSetup &setup, std::string_view defaultMeterId, std::string &error);

// Both at once.
bool resolvePublishing(const PublishOptions &options, std::string_view defaultMeterId,
                       PublishSetup &out, std::string &error);

} // namespace ampertrace
