// The port list's names and how a name becomes a port to open.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ampertrace
{

inline constexpr std::string_view kInitialPortName = "COM3";

// "COM1" to "COM16", in list order.
std::vector<std::string> portListNames();

// The port number of a name of the port list: exact text and letter case only.
std::optional<int> portNumberForName(std::string_view name);

// A typed absolute device path (/dev/ttyUSB0, a pseudo-terminal), opened as named.
bool isDevicePath(std::string_view name);

} // namespace ampertrace
