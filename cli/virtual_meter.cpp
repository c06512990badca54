#include "virtual_meter.h"

#include <cerrno>
#include <random>
#include <stdexcept>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace ampertrace
{

namespace
{

// Sleeps until `deadline` on the monotonic clock, which steady_clock uses on
// Linux; an absolute deadline keeps the byte spacing from drifting.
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

} // namespace

VirtualMeter::VirtualMeter(std::unique_ptr<FrameScenario> scenario, VirtualMeterOptions options)
    : m_scenario(std::move(scenario)), m_options(options)
{
    if (!m_scenario)
        throw std::invalid_argument("no scenario");
    if (!(m_options.rate >= kMinRate && m_options.rate <= kMaxRate))
        throw std::invalid_argument("rate out of range");
}

VirtualMeter::~VirtualMeter()
{
    stop();
}

void VirtualMeter::start()
{
    std::lock_guard lock(m_mutex);
    if (m_thread.joinable() || !m_terminal.isOpen())
        return;
    m_stopRequested = false;
    m_thread = std::thread([this] { run(); });
}

void VirtualMeter::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void VirtualMeter::closeLine()
{
    stop();
    m_terminal.close();
}

bool VirtualMeter::waitFinished(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_wake.wait_for(lock, timeout, [this] { return m_finished.load(); });
}

bool VirtualMeter::pauseUntil(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_until(lock, deadline, [this] { return m_stopRequested; });
}

void VirtualMeter::writeBytes(const std::uint8_t *bytes, std::size_t size)
{
    // Bytes nobody takes are lost, as on a real line (see PseudoTerminal).
    while (size > 0) {
        const ssize_t written = ::write(m_terminal.controllerFd(), bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

void VirtualMeter::run()
{
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / m_options.rate));
    std::mt19937 random(m_options.seed);
    std::uniform_int_distribution<int> oneIn(0, 9);
    std::uniform_int_distribution<std::size_t> position(0, kFrameSize - 1);
    std::uniform_int_distribution<int> anyByte(0, 255);

    auto frameStart = Clock::now();
    while (!m_options.count || m_framesSent.load() < *m_options.count) {
        const MeterFrame frame = m_scenario->nextFrame();
        std::vector<std::uint8_t> bytes(frame.begin(), frame.end());
        if (m_options.faults && oneIn(random) == 0) {
            // One frame in ten loses a byte or gains one, as a noisy line would.
            const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(position(random));
            if (oneIn(random) % 2 == 0)
                bytes.erase(at);
            else
                bytes.insert(at, static_cast<std::uint8_t>(anyByte(random)));
        }

        if (m_options.wholeFrames) {
            writeBytes(bytes.data(), bytes.size());
        } else {
            auto due = frameStart;
            for (std::uint8_t byte : bytes) {
                sleepUntil(due);
                writeBytes(&byte, 1);
                due += kByteTime;
            }
        }
        m_framesSent.fetch_add(1);

        // The pause after the frame: the next one starts one period after
        // this one, or right after its last byte if the rate is that high.
        const auto frameEnd =
            frameStart + (m_options.wholeFrames ? Clock::duration::zero()
                                                : kByteTime * static_cast<int>(bytes.size()));
        frameStart = std::max(frameStart + period, frameEnd);
        if (!pauseUntil(frameStart))
            return;
        // After a stall of this process, go on from now rather than sending
        // the missed frames in a burst.
        if (const auto now = Clock::now(); now > frameStart + period)
            frameStart = now;
    }
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_wake.notify_all();
}

} // namespace ampertrace
