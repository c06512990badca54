// Checking that a serial device can be opened, before the serial control opens it.
#pragma once

#include "platform/serial/serial_control.h"

#include <string>

namespace ampertrace
{

// Opens the device exclusively, the same way the serial control will, and
// closes it again. Fails for a missing device, a device another holder has
// open (this program's own serial control included), a device the user may
// not open, and a file that is not a terminal.
SerialProbeResult probeSerialDevice(const std::string &path);

} // namespace ampertrace
