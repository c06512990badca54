// The meter's side of a pseudo-terminal for link tests: writes frames on a
// thread of its own, byte by byte at the line's real rate (one byte every
// 0.52 ms at 19200 baud, 8N1), with a pause after each frame.
#pragma once

#include "virtual_meter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace ampertrace::testing
{

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::chrono::nanoseconds kLineByteTime = VirtualMeter::kByteTime;

// Sleeps until an absolute point of the monotonic clock.
inline void sleepUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto since = deadline.time_since_epoch();
    timespec ts{};
    ts.tv_sec =
        static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
    ts.tv_nsec = static_cast<long>((since - std::chrono::seconds(ts.tv_sec)).count());
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// Writes all bytes, retrying while a non-blocking descriptor is full.
inline void writeAll(int fd, const std::uint8_t *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        } else {
            return; // the line is gone
        }
    }
}

// Each chunk is written byte by byte at the line's rate, then the pause follows.
struct LineChunk {
    Bytes bytes;
    std::chrono::milliseconds pauseAfter{50};
};

class PacedLine
{
public:
    explicit PacedLine(int fd) : m_fd(fd) {}
    ~PacedLine() { join(); }

    void start(std::vector<LineChunk> chunks)
    {
        join();
        m_done = false;
        m_longestGap = std::chrono::nanoseconds::zero();
        m_thread = std::thread([this, chunks = std::move(chunks)] {
            auto next = std::chrono::steady_clock::now();
            for (const LineChunk &chunk : chunks) {
                std::chrono::steady_clock::time_point previous{};
                for (std::uint8_t b : chunk.bytes) {
                    sleepUntil(next);
                    writeAll(m_fd, &b, 1);
                    const auto now = std::chrono::steady_clock::now();
                    if (previous != std::chrono::steady_clock::time_point{})
                        m_longestGap = std::max(m_longestGap.load(), now - previous);
                    previous = now;
                    next += kLineByteTime;
                }
                next += chunk.pauseAfter;
            }
            sleepUntil(next);
            m_done = true;
        });
    }

    // Whether every byte of every chunk followed the one before within
    // `tolerance`: a thread of a busy test machine can be held up for
    // milliseconds, which a meter's line never is.
    bool keptLineTiming(std::chrono::nanoseconds tolerance) const
    {
        return m_longestGap.load() <= tolerance;
    }
    bool done() const { return m_done; }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    int m_fd;
    std::thread m_thread;
    std::atomic<bool> m_done{true};
    std::atomic<std::chrono::nanoseconds> m_longestGap{};
};

} // namespace ampertrace::testing
