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

// Where the system keeps stable names of serial bridges, made from their
// serial numbers: a bridge keeps its name there when it comes back as
// another ttyUSB device.
inline constexpr std::string_view kStableNamesFolder = "/dev/serial/by-id";

// The name in `folder` that leads to the same device as `device`; empty when
// there is none (or `device` is that name already).
std::string stableNameOf(const std::string &device, const std::string &folder);

} // namespace ampertrace
