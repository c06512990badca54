#include "paced_writer.h"

#include "meter_line.h"

#include <algorithm>
#include <cerrno>

#include <time.h>
#include <unistd.h>

namespace ampertrace
{

void sleepUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto since = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    timespec when{};
    when.tv_sec = static_cast<time_t>(seconds.count());
    when.tv_nsec = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
    }
}

void writeBytes(int fd, const std::uint8_t *data, std::size_t size, WhenFull whenFull)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written > 0) {
            data += written;
            size -= static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN && whenFull == WhenFull::Wait) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        } else {
            return; // dropped, or the line is gone
        }
    }
}

void PacedLine::start(std::vector<LineChunk> chunks)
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
                writeBytes(m_fd, &b, 1, WhenFull::Wait);
                const auto now = std::chrono::steady_clock::now();
                if (previous != std::chrono::steady_clock::time_point{})
                    m_longestGap = std::max(m_longestGap.load(), now - previous);
                previous = now;
                next += meter_line::kByteTime;
            }
            next += chunk.pauseAfter;
        }
        sleepUntil(next);
        m_done = true;
    });
}

void PacedLine::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace ampertrace
