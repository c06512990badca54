// Writing bytes into the controlling side of a pseudo-terminal at the pace
// of the meter's line: the virtual meter's frames and the tests' hand-made
// streams both go out this way.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

namespace ampertrace
{

// Sleeps until an absolute point of the monotonic clock (which steady_clock
// uses on Linux); absolute deadlines keep a byte spacing from drifting.
void sleepUntil(std::chrono::steady_clock::time_point deadline);

// What a write does when the pseudo-terminal's buffer is full (nobody reads
// the device side): drop the bytes, as a real line loses what nobody takes,
// or wait until there is room.
enum class WhenFull { Drop, Wait };

// Writes all bytes to a (non-blocking) descriptor; stops early when the line is gone.
void writeBytes(int fd, const std::uint8_t *data, std::size_t size, WhenFull whenFull);

// A run of bytes written one by one at the line's rate, then a pause.
struct LineChunk {
    std::vector<std::uint8_t> bytes;
    std::chrono::milliseconds pauseAfter{50};
};

// Writes chunks on a thread of its own at the line's rate: byte by byte, or
// as a USB bridge hands them over (usb_bridge.h).
class PacedLine
{
public:
    explicit PacedLine(int fd) : m_fd(fd) {}
    ~PacedLine() { join(); }
    PacedLine(const PacedLine &) = delete;
    PacedLine &operator=(const PacedLine &) = delete;

    // `usbJitter`: deliver as a USB bridge with up to this extra delay per packet.
    void start(std::vector<LineChunk> chunks,
               std::optional<std::chrono::microseconds> usbJitter = std::nullopt);

    // How much later than planned the writes of chunk `index` went out at
    // the worst: a thread of a busy machine can be held up for milliseconds,
    // which a meter's line never is.
    std::chrono::nanoseconds lateness(std::size_t index) const;
    // When the last byte of chunk `index` was written.
    std::chrono::steady_clock::time_point lastWrite(std::size_t index) const;
    // Whether every write went out within `tolerance` of its plan.
    bool keptLineTiming(std::chrono::nanoseconds tolerance) const;
    bool done() const { return m_done; }
    void join();

private:
    int m_fd;
    std::thread m_thread;
    std::atomic<bool> m_done{true};
    std::vector<std::chrono::nanoseconds> m_lateness; // per chunk; read once done
    std::vector<std::chrono::steady_clock::time_point> m_lastWrite;
};

} // namespace ampertrace
