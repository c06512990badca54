#include "port_names.h"

#include "serial_control.h"

namespace ampertrace
{

std::vector<std::string> portListNames()
{
    std::vector<std::string> names;
    for (int port = SerialControl::kFirstPort; port <= SerialControl::kLastPort; ++port)
        names.push_back("COM" + std::to_string(port));
    return names;
}

std::optional<int> portNumberForName(std::string_view name)
{
    for (int port = SerialControl::kFirstPort; port <= SerialControl::kLastPort; ++port) {
        if (name == "COM" + std::to_string(port))
            return port;
    }
    return std::nullopt;
}

bool isDevicePath(std::string_view name)
{
#ifdef _WIN32
    return name.starts_with("\\\\.\\");
#else
    return name.size() > 1 && name.front() == '/' && name.find('\0') == std::string_view::npos;
#endif
}

} // namespace ampertrace
