#include "publish/publish_options.h"

#include <algorithm>

namespace ampertrace
{

namespace
{

// "COM3" and the like: the port a program or the recorder may be given next.
bool looksLikePortName(std::string_view word)
{
    if (word.size() < 4 || (word.substr(0, 3) != "COM" && word.substr(0, 3) != "com"))
        return false;
    return std::all_of(word.begin() + 3, word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

OptionTaken takeDiscoveryOption(const std::vector<std::string> &args, std::size_t &i,
                                PublishOptions &options, std::string &error)
{
    const std::string &name = args[i];
    constexpr std::string_view kOption = "--mqtt-discovery";
    std::string prefix = kDefaultDiscoveryPrefix;
    if (name.size() > kOption.size()) {
        prefix = name.substr(kOption.size() + 1);
        if (!isValidDiscoveryPrefix(prefix)) {
            error = "--mqtt-discovery=\"" + prefix +
                    "\" is not a discovery prefix: topic levels of letters, digits, - and _";
            return OptionTaken::Error;
        }
    } else if (i + 1 < args.size() && isValidDiscoveryPrefix(args[i + 1]) &&
               !looksLikePortName(args[i + 1])) {
        prefix = args[++i];
    }
    options.discoveryPrefix = std::move(prefix);
    return OptionTaken::Yes;
}

} // namespace

bool isValidDiscoveryPrefix(std::string_view prefix)
{
    // Not an option's look either: the word after the option may be one.
    if (prefix.empty() || prefix.front() == '-' || prefix.front() == '/' || prefix.back() == '/' ||
        prefix.find("//") != std::string_view::npos)
        return false;
    return std::all_of(prefix.begin(), prefix.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '/';
    });
}

OptionTaken takePublishOption(const std::vector<std::string> &args, std::size_t &i,
                              PublishOptions &options, std::string &error)
{
    const std::string &name = args[i];
    if (name == "--mqtt-discovery" || name.rfind("--mqtt-discovery=", 0) == 0)
        return takeDiscoveryOption(args, i, options, error);
    if (name == "--mqtt-allow-plaintext") {
        options.allowPlaintext = true;
        return OptionTaken::Yes;
    }
    if (name == "--mqtt-frames") {
        options.frames = true;
        return OptionTaken::Yes;
    }
    std::string *value = nullptr;
    if (name == "--mqtt")
        value = &options.address;
    else if (name == "--mqtt-ca")
        value = &options.caFile;
    else if (name == "--mqtt-cert")
        value = &options.certFile;
    else if (name == "--mqtt-key")
        value = &options.keyFile;
    else if (name == "--mqtt-credentials")
        value = &options.credentialsFile;
    else if (name == "--meter-id")
        value = &options.meterId;
    if (!value)
        return OptionTaken::No;
    if (i + 1 >= args.size()) {
        error = "option " + name + " needs a value";
        return OptionTaken::Error;
    }
    *value = args[++i];
    if (value->empty() && name != "--meter-id") {
        error = "option " + name + " needs a value";
        return OptionTaken::Error;
    }
    if (name == "--meter-id" && !isValidMeterId(*value)) {
        error = "--meter-id \"" + *value +
                "\" is not a meter name: use letters, digits, - and _ only";
        return OptionTaken::Error;
    }
    return OptionTaken::Yes;
}

bool checkPublishOptions(const PublishOptions &options, std::string &error)
{
    if (!options.enabled()) {
        const bool anyOther = !options.caFile.empty() || !options.certFile.empty() ||
                              !options.keyFile.empty() || !options.credentialsFile.empty() ||
                              options.allowPlaintext || !options.meterId.empty() ||
                              options.frames || options.discoveryPrefix.has_value();
        if (anyOther) {
            error = "the publishing options need --mqtt mqtt://HOST[:PORT][/PREFIX]";
            return false;
        }
        return true;
    }
    MqttAddress address;
    if (!parseMqttAddress(options.address, address, error))
        return false;
    if (options.certFile.empty() != options.keyFile.empty()) {
        error = "--mqtt-cert and --mqtt-key go together";
        return false;
    }
    if (!address.tls && (!options.caFile.empty() || !options.certFile.empty())) {
        error = "--mqtt-ca, --mqtt-cert and --mqtt-key need an mqtts:// address";
        return false;
    }
    return true;
}

std::string publishUsageText()
{
    return "  --mqtt mqtt://HOST[:PORT][/PREFIX]\n"
           "                      Publish every reading to an MQTT broker, on\n"
           "                      PREFIX/METER/reading (PREFIX: ampertrace), with\n"
           "                      PREFIX/METER/status. mqtts:// for TLS.\n"
           "  --mqtt-ca FILE      The authority that signed the broker's certificate.\n"
           "  --mqtt-cert FILE --mqtt-key FILE\n"
           "                      A client certificate for the broker.\n"
           "  --mqtt-credentials FILE\n"
           "                      The broker's user and password: two lines in a file\n"
           "                      only its owner can read.\n"
           "  --mqtt-allow-plaintext\n"
           "                      Send the credentials unencrypted (mqtt://) to a host\n"
           "                      beyond this machine.\n"
           "  --meter-id NAME     The meter's name in the topics: letters, digits, -\n"
           "                      and _ (default: the bridge's serial number, else the\n"
           "                      port's name).\n"
           "  --mqtt-frames       Publish the raw frames too, on PREFIX/METER/frame.\n"
           "  --mqtt-discovery [DPREFIX]\n"
           "                      Announce each quantity measured to Home Assistant,\n"
           "                      whose discovery prefix DPREFIX is homeassistant\n"
           "                      unless given (or --mqtt-discovery=DPREFIX): a\n"
           "                      retained config on DPREFIX/sensor/METER_QUANTITY/\n"
           "                      config, sent again when DPREFIX/status says online;\n"
           "                      each reading's value in its base unit goes to\n"
           "                      PREFIX/METER/state/QUANTITY.\n";
}

std::string PublishSetup::target() const
{
    return address.text() + "/" + meterId;
}

std::string PublishSetup::topic(std::string_view leaf) const
{
    return address.prefix + "/" + meterId + "/" + std::string(leaf);
}

bool preparePublishing(const PublishOptions &options, PublishSetup &out, std::string &error)
{
    if (!checkPublishOptions(options, error))
        return false;
    PublishSetup setup;
    parseMqttAddress(options.address, setup.address, error);
    // A name given is checked now, before the port opens; one made from the port later.
    if (!options.meterId.empty() && !nameMeter(setup, options.meterId, error))
        return false;
    if (!options.credentialsFile.empty()) {
        MqttCredentials credentials;
        if (!readCredentialsFile(options.credentialsFile, credentials, error))
            return false;
        if (!setup.address.tls && !isLoopbackHost(setup.address.host) && !options.allowPlaintext) {
            error = "the credentials would go unencrypted to " + setup.address.host +
                    "; use an mqtts:// address, or --mqtt-allow-plaintext on a network you trust";
            return false;
        }
        setup.credentials = std::move(credentials);
    }
    setup.caFile = options.caFile;
    setup.certFile = options.certFile;
    setup.keyFile = options.keyFile;
    setup.frames = options.frames;
    setup.discoveryPrefix = options.discoveryPrefix.value_or(std::string());
    out = std::move(setup);
    return true;
}

bool nameMeter(PublishSetup &setup, std::string_view defaultMeterId, std::string &error)
{
    if (setup.meterId.empty())
        setup.meterId = std::string(defaultMeterId);
    if (!isValidMeterId(setup.meterId)) {
        error = "the meter's name \"" + setup.meterId +
                "\" cannot be a topic level; give one with --meter-id";
        setup.meterId.clear();
        return false;
    }
    return true;
}

bool resolvePublishing(const PublishOptions &options, std::string_view defaultMeterId,
                       PublishSetup &out, std::string &error)
{
    PublishSetup setup;
    if (!preparePublishing(options, setup, error) || !nameMeter(setup, defaultMeterId, error))
        return false;
    out = std::move(setup);
    return true;
}

} // namespace ampertrace
