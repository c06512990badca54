/*
 * Paces bytes onto a descriptor at the line's byte time. sleepUntil waits on absolute monotonic
 * deadlines, and writeBytes pushes a span through non-blocking writes. PacedLine::start runs a
 * thread that plans each chunk's writes, either one byte per kByteTime or as UsbBridge packets,
 * and records each chunk's worst lateness and last write time. The lateness and lastWrite vectors
 * are sized before the thread starts and are read through the accessors. m_done turns true only
 * after the final chunk's pause has passed.
 */
#include "simulator/paced_writer.h"

#include "decoder/meter_line.h"
#include "simulator/usb_bridge.h"

#include <algorithm>
#include <cerrno>

#include <time.h>
#include <unistd.h>

namespace ampertrace
{

void sleepUntil(std::chrono::steady_clock::time_point deadline)
{
    // Splits the deadline's offset from the clock's epoch into whole seconds and leftover
    // nanoseconds; for example, 2.25 s becomes tv_sec 2 and tv_nsec 250000000.
    const auto since = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    timespec when{};
    when.tv_sec = static_cast<time_t>(seconds.count());
    when.tv_nsec = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    // clock_nanosleep returns the error number instead of setting errno; on EINTR the same
    // absolute deadline is retried, so an interrupted sleep still ends at the planned instant.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
    }
}

void writeBytes(int fd, const std::uint8_t *data, std::size_t size, WhenFull whenFull)
{
    while (size > 0) {
        // A partial write advances the pointer, and the loop writes the rest.
        const ssize_t written = ::write(fd, data, size);
        if (written > 0) {
            data += written;
            size -= static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN && whenFull == WhenFull::Wait) {
            // With Wait, a full buffer is polled every 200 µs until the reader makes room; with
            // Drop, EAGAIN falls to the final branch and the rest of the span is abandoned.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        } else {
            return; // dropped, or the line is gone
        }
    }
}

void PacedLine::start(std::vector<LineChunk> chunks,
                      std::optional<std::chrono::microseconds> usbJitter)
{
    using Clock = std::chrono::steady_clock;
    // A previous run's thread is joined first, because assigning to a joinable std::thread calls
    // std::terminate, and that thread still writes the vectors reset below.
    join();
    m_done = false;
    // One slot per chunk, reset to zero before the thread starts, so the accessors never index
    // past what the thread writes.
    m_lateness.assign(chunks.size(), std::chrono::nanoseconds::zero());
    m_lastWrite.assign(chunks.size(), Clock::time_point{});
    m_thread = std::thread([this, usbJitter, chunks = std::move(chunks)] {
        std::optional<UsbBridge> bridge;
        if (usbJitter)
            bridge.emplace(*usbJitter);
        auto next = Clock::now();
        for (std::size_t c = 0; c < chunks.size(); ++c) {
            const std::vector<std::uint8_t> &bytes = chunks[c].bytes;
            // Per byte: written as it starts; by the bridge: once complete, in packets.
            std::vector<UsbBridge::Packet> writes;
            if (bridge) {
                std::vector<Clock::time_point> ends;
                for (std::size_t i = 0; i < bytes.size(); ++i)
                    ends.push_back(next + meter_line::kByteTime * static_cast<int>(i + 1));
                writes = bridge->packets(ends);
            } else {
                for (std::size_t i = 0; i < bytes.size(); ++i)
                    writes.push_back({next + meter_line::kByteTime * static_cast<int>(i), 1});
            }
            std::size_t from = 0;
            for (const UsbBridge::Packet &write : writes) {
                sleepUntil(write.at);
                writeBytes(m_fd, bytes.data() + from, write.count, WhenFull::Wait);
                from += write.count;
                const auto now = Clock::now();
                // Lateness is how far past its planned instant a write finished, kept as the
                // maximum over the chunk's writes.
                m_lateness[c] = std::max(m_lateness[c], now - write.at);
                m_lastWrite[c] = now;
            }
            // The next start follows from the plan, not from the clock, so one late write does not
            // shift later chunks; for example, 10 bytes and a 50 ms pause put the next start 10
            // byte times plus 50 ms after this one.
            next += meter_line::kByteTime * static_cast<int>(bytes.size()) + chunks[c].pauseAfter;
        }
        // The last chunk's pause is waited out too, before done() reports true.
        sleepUntil(next);
        m_done = true;
    });
}

std::chrono::nanoseconds PacedLine::lateness(std::size_t index) const
{
    // An index past the chunks gives zero instead of reading out of range.
    return index < m_lateness.size() ? m_lateness[index] : std::chrono::nanoseconds::zero();
}

std::chrono::steady_clock::time_point PacedLine::lastWrite(std::size_t index) const
{
    return index < m_lastWrite.size() ? m_lastWrite[index]
                                      : std::chrono::steady_clock::time_point{};
}

bool PacedLine::keptLineTiming(std::chrono::nanoseconds tolerance) const
{
    // Also true when there are no chunks, since all_of over an empty range holds.
    return std::all_of(m_lateness.begin(), m_lateness.end(),
                       [tolerance](std::chrono::nanoseconds late) { return late <= tolerance; });
}

void PacedLine::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace ampertrace
