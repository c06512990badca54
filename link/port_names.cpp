#include "link/port_names.h"

#include <filesystem>

#include "platform/serial/serial_control.h"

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

std::string stableNameOf(const std::string &device, const std::string &folder)
{
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(device, error);
    if (error || folder.empty())
        return {};
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code ignored;
        if (entry.path() != device && entry.is_symlink(ignored) &&
            std::filesystem::canonical(entry.path(), ignored) == target)
            return entry.path().string();
    }
    return {};
}

} // namespace ampertrace
