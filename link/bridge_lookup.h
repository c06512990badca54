// Finding the meter's USB bridge in the operating system's serial-port map.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace ampertrace
{

// The port name the bridge's driver registered for its first port ("COM5",
// or a device path such as /dev/ttyUSB0 on Linux), or none when the map or
// both of the driver's entries are missing. A registered name of size 0 or 1
// gives an empty name.
std::optional<std::string> lookUpBridgePortName();

// The name in a query's buffer: the first (size - 1) characters, as the
// reported size counts the terminating NUL; empty for a size of 0 or 1.
std::string registeredPortName(const char *buffer, std::size_t capacity, std::size_t size);

} // namespace ampertrace
