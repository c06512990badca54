#include "publish/publish_options.h"

namespace ampertrace
{

OptionTaken takePublishOption(const std::vector<std::string> &args, std::size_t &i,
                              PublishOptions &options, std::string &error)
{
    const std::string &name = args[i];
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
                              options.allowPlaintext || !options.meterId.empty() || options.frames;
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
           "  --mqtt-frames       Publish the raw frames too, on PREFIX/METER/frame.\n";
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
