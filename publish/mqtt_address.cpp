#include "publish/mqtt_address.h"

#include <algorithm>
#include <charconv>

namespace ampertrace
{

namespace
{

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_';
}

bool startsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

} // namespace

std::string MqttAddress::text() const
{
    const bool bracketed = host.find(':') != std::string::npos;
    return std::string(tls ? "mqtts://" : "mqtt://") + (bracketed ? "[" : "") + host +
           (bracketed ? "]" : "") + ":" + std::to_string(port) + "/" + prefix;
}

bool parseMqttAddress(std::string_view text, MqttAddress &out, std::string &error)
{
    MqttAddress address;
    std::string_view rest;
    if (startsWith(text, "mqtt://")) {
        rest = text.substr(7);
    } else if (startsWith(text, "mqtts://")) {
        address.tls = true;
        address.port = 8883;
        rest = text.substr(8);
    } else {
        error = "the broker's address must start with mqtt:// or mqtts://, not \"" +
                std::string(text) + "\"";
        return false;
    }
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    if (authority.find('@') != std::string_view::npos) {
        error = "the broker's address holds a user or password; give them in a file with "
                "--mqtt-credentials instead";
        return false;
    }
    std::string_view host = authority;
    std::string_view port;
    if (startsWith(authority, "[")) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            error = "the broker's address has an unclosed [";
            return false;
        }
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') {
                error = "the broker's address has text after ]";
                return false;
            }
            port = after.substr(1);
        }
    } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty()) {
        error = "the broker's address has no host";
        return false;
    }
    address.host = std::string(host);
    if (!port.empty()) {
        int number = 0;
        const auto [end, failed] = std::from_chars(port.data(), port.data() + port.size(), number);
        if (failed != std::errc() || end != port.data() + port.size() || number < 1 ||
            number > 65535) {
            error = "the broker's port must be a number from 1 to 65535, not \"" +
                    std::string(port) + "\"";
            return false;
        }
        address.port = number;
    }
    if (slash != std::string_view::npos) {
        const std::string_view prefix = rest.substr(slash + 1);
        if (!prefix.empty()) {
            // Levels of a topic name: none empty, no wildcard.
            std::size_t start = 0;
            for (;;) {
                const std::size_t end = prefix.find('/', start);
                const std::string_view level = prefix.substr(start, end - start);
                if (level.empty() || level.find_first_of("+#") != std::string_view::npos) {
                    error = "the topic prefix \"" + std::string(prefix) +
                            "\" must be levels without +, # or empty ones";
                    return false;
                }
                if (end == std::string_view::npos)
                    break;
                start = end + 1;
            }
            address.prefix = std::string(prefix);
        }
    }
    out = std::move(address);
    return true;
}

bool isLoopbackHost(std::string_view host)
{
    if (host == "localhost" || host == "::1" || host == "0:0:0:0:0:0:0:1")
        return true;
    if (!startsWith(host, "127."))
        return false;
    // 127.a.b.c, each a number from 0 to 255.
    int parts = 0;
    std::size_t start = 0;
    while (start <= host.size()) {
        const std::size_t end = std::min(host.find('.', start), host.size());
        int value = -1;
        const auto [stop, failed] = std::from_chars(host.data() + start, host.data() + end, value);
        if (failed != std::errc() || stop != host.data() + end || value > 255)
            return false;
        ++parts;
        start = end + 1;
    }
    return parts == 4;
}

bool isValidMeterId(std::string_view id)
{
    return !id.empty() && std::all_of(id.begin(), id.end(), isNameCharacter);
}

std::string meterIdFromPort(std::string_view serialNumber, std::string_view devicePath)
{
    std::string_view source = serialNumber;
    if (source.empty()) {
        source = devicePath;
        if (startsWith(source, "/dev/"))
            source = source.substr(5);
    }
    std::string id(source);
    std::replace_if(id.begin(), id.end(), [](char c) { return !isNameCharacter(c); }, '_');
    return id.empty() ? std::string("meter") : id;
}

} // namespace ampertrace
