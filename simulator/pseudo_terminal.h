// A pseudo-terminal pair: the program writes on the controlling side, a
// serial port opens the device side as if a meter were plugged in.
#pragma once

#include <string>

namespace ampertrace
{

class PseudoTerminal
{
public:
    // Opens the pair in raw mode (no echo, no line editing, 8-bit clean).
    // Throws std::system_error when the system refuses.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // Path of the device side, e.g. /dev/pts/3.
    const std::string &devicePath() const { return m_devicePath; }
    // Descriptor of the controlling side (non-blocking), -1 once closed.
    int controllerFd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

    // Closes the controlling side: whoever holds the device side sees the
    // line go away (reads fail), as when a USB bridge is unplugged.
    void close();

private:
    int m_fd = -1;
    std::string m_devicePath;
};

} // namespace ampertrace
