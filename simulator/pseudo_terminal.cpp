#include "simulator/pseudo_terminal.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace ampertrace
{

namespace
{
[[noreturn]] void fail(int fd, const char *what)
{
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    throw std::system_error(error, std::generic_category(), what);
}
} // namespace

PseudoTerminal::PseudoTerminal()
{
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0)
        fail(-1, "posix_openpt");
    if (::grantpt(fd) != 0)
        fail(fd, "grantpt");
    if (::unlockpt(fd) != 0)
        fail(fd, "unlockpt");

    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        fail(fd, "tcgetattr");
    ::cfmakeraw(&settings);
    if (::tcsetattr(fd, TCSANOW, &settings) != 0)
        fail(fd, "tcsetattr");

    // A serial line has no flow control: when nobody drains the device side
    // and its buffer is full, writes fail with EAGAIN and the bytes are lost
    // instead of stalling the writer.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        fail(fd, "fcntl");

    char name[128];
    if (::ptsname_r(fd, name, sizeof name) != 0)
        fail(fd, "ptsname_r");
    m_fd = fd;
    m_devicePath = name;
}

PseudoTerminal::~PseudoTerminal()
{
    close();
}

void PseudoTerminal::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace ampertrace
