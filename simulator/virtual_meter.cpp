#include "simulator/virtual_meter.h"

#include "decoder/meter_line.h"
#include "simulator/paced_writer.h"
#include "simulator/usb_bridge.h"

#include <random>
#include <stdexcept>
#include <vector>

namespace ampertrace
{

VirtualMeter::VirtualMeter(std::unique_ptr<FrameScenario> scenario, VirtualMeterOptions options)
    : m_scenario(std::move(scenario)), m_options(options)
{
    if (!m_scenario)
        throw std::invalid_argument("no scenario");
    if (!(m_options.rate >= kMinRate && m_options.rate <= kMaxRate))
        throw std::invalid_argument("rate out of range");
    if (m_options.jitter < std::chrono::microseconds::zero() || m_options.jitter > kMaxJitter)
        throw std::invalid_argument("jitter out of range");
}

double VirtualMeter::fastestReadableRate(const VirtualMeterOptions &options)
{
    using namespace std::chrono;
    // A frame's bytes on the line (at once with whole frames; with the USB
    // bridge up to one USB frame later), then the pause the link needs.
    nanoseconds busy = options.wholeFrames ? nanoseconds::zero() : meter_line::kFrameTime;
    if (options.usbBridge && !options.wholeFrames)
        busy += milliseconds(1);
    return 1.0 / duration<double>(busy + meter_line::kShortestAligningPause).count();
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

void VirtualMeter::run()
{
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / m_options.rate));
    std::mt19937 random(m_options.seed);
    std::uniform_int_distribution<int> oneIn(0, 9);
    std::uniform_int_distribution<std::size_t> position(0, kFrameSize - 1);
    std::uniform_int_distribution<int> anyByte(0, 255);
    UsbBridge bridge(m_options.jitter, m_options.seed);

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
            m_framesWithAFault.fetch_add(1);
        }

        if (m_options.wholeFrames) {
            writeBytes(m_terminal.controllerFd(), bytes.data(), bytes.size(), WhenFull::Drop);
        } else if (m_options.usbBridge) {
            // The line runs at its own pace; each byte reaches the bridge once
            // its stop bit is through.
            std::vector<Clock::time_point> ends;
            for (std::size_t i = 0; i < bytes.size(); ++i)
                ends.push_back(frameStart + meter_line::kByteTime * static_cast<int>(i + 1));
            std::size_t next = 0;
            for (const UsbBridge::Packet &packet : bridge.packets(ends)) {
                sleepUntil(packet.at);
                writeBytes(m_terminal.controllerFd(), bytes.data() + next, packet.count,
                           WhenFull::Drop);
                next += packet.count;
            }
        } else {
            auto due = frameStart;
            for (std::uint8_t byte : bytes) {
                sleepUntil(due);
                writeBytes(m_terminal.controllerFd(), &byte, 1, WhenFull::Drop);
                due += meter_line::kByteTime;
            }
        }
        m_framesSent.fetch_add(1);

        // The pause after the frame: the next one starts one period after
        // this one, or right after its last byte if the rate is that high.
        const auto frameEnd =
            frameStart + (m_options.wholeFrames
                              ? Clock::duration::zero()
                              : meter_line::kByteTime * static_cast<int>(bytes.size()));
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
