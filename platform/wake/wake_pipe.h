// A pipe that wakes a thread waiting in poll() or an event loop's socket
// notifier: wake() may be called from any thread and from a signal handler
// (it only writes one byte), drain() empties it on the waiting side.
#pragma once

namespace ampertrace
{

class WakePipe
{
public:
    WakePipe();
    ~WakePipe();
    WakePipe(const WakePipe &) = delete;
    WakePipe &operator=(const WakePipe &) = delete;

    bool isValid() const { return m_fds[0] >= 0; }
    // The end to wait on (readable once woken); -1 when the pipe could not be made.
    int readEnd() const { return m_fds[0]; }
    // Async-signal-safe.
    void wake() const;
    // Reads away every wake-up so far.
    void drain() const;

private:
    int m_fds[2] = {-1, -1};
};

} // namespace ampertrace
