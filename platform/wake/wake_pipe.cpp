#include "platform/wake/wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>

namespace ampertrace
{

WakePipe::WakePipe()
{
    // Non-blocking both ways: a full pipe already wakes, and draining stops when it is empty.
    if (::pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        m_fds[0] = m_fds[1] = -1;
}

WakePipe::~WakePipe()
{
    for (int fd : m_fds)
        if (fd >= 0)
            ::close(fd);
}

void WakePipe::wake() const
{
    if (m_fds[1] < 0)
        return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_fds[1], &byte, 1);
}

void WakePipe::drain() const
{
    char bytes[64];
    while (m_fds[0] >= 0 && ::read(m_fds[0], bytes, sizeof bytes) > 0) {
    }
}

} // namespace ampertrace
