// The kernel's serial devices as the entries of the serial-port map
// (HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM): one entry per tty that
// has a driver, named after the driver and numbered per driver.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ampertrace::winreg
{

struct SerialCommEntry {
    std::string valueName;  // "\Device\silabser0", "\Device\Serial0", "\Device\cdc_acm0", ...
    std::string devicePath; // "/dev/ttyUSB0": the value's text
    std::string driver;     // kernel driver: "cp210x", "serial8250", ...
};

// Scans <sysfsRoot>/class/tty. A tty whose device/driver link is missing (a
// virtual console, a pseudo-terminal) is no serial port and is skipped, and so
// is a serial8250 line whose "type" says no UART is fitted (0). Ports of one
// driver are numbered from 0 in the natural order of their names (ttyUSB2
// before ttyUSB10); the result is ordered by driver, then by that number.
// A missing or unreadable tree gives no entries.
std::vector<SerialCommEntry> scanSerialComm(const std::filesystem::path &sysfsRoot);

// The value-name prefix of a driver's ports: "\Device\silabser" for cp210x,
// "\Device\Serial" for serial8250, "\Device\<driver>" otherwise.
std::string serialCommPrefix(const std::string &driver);

// Natural name order: runs of digits compare by number ("ttyUSB2" < "ttyUSB10").
bool naturalLess(const std::string &a, const std::string &b);

} // namespace ampertrace::winreg
