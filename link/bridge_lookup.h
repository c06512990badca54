// Finding the meter's USB bridge in the operating system's serial-port map.
#pragma once

#include <optional>
#include <string>

namespace ampertrace {

// The port name the bridge's driver registered for its first port ("COM5",
// or a device path such as /dev/ttyUSB0 on Linux), or none when the map or
// both of the driver's entries are missing. A registered name of size 0 or 1
// gives an empty name.
std::optional<std::string> lookUpBridgePortName();

} // namespace ampertrace
