// A virtual meter: streams a scenario's frames into a pseudo-terminal on its
// own thread, paced like the real line, so the program and the tests can be
// run without the hardware.
#pragma once

#include "simulator/meter_scenarios.h"
#include "simulator/pseudo_terminal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace ampertrace
{

struct VirtualMeterOptions {
    double rate = 2.0;                  // frames a second (frame start to frame start)
    bool wholeFrames = false;           // one write per frame instead of bytes at the line's rate
    bool usbBridge = false;             // bytes handed over as a USB bridge does (usb_bridge.h)
    std::chrono::microseconds jitter{}; // with usbBridge: extra delay per packet, up to this
    bool faults = false;                // now and then drop a byte or add one
    std::optional<std::uint64_t> count; // stop after this many frames; none: until stopped
    std::uint32_t seed = 1;             // for the faults
};

class VirtualMeter
{
public:
    // The largest extra delay per USB packet.
    static constexpr std::chrono::milliseconds kMaxJitter{100};
    // Rates the meter accepts, in frames a second.
    static constexpr double kMinRate = 0.01;
    static constexpr double kMaxRate = 1000.0;

    // The fastest rate whose pauses between frames are long enough for a
    // reader to find where a frame starts (meter_line::kShortestAligningPause).
    static double fastestReadableRate(const VirtualMeterOptions &options);

    // Opens the pseudo-terminal (std::system_error when that fails);
    // std::invalid_argument for a rate outside kMinRate to kMaxRate or a
    // jitter outside 0 to kMaxJitter.
    VirtualMeter(std::unique_ptr<FrameScenario> scenario, VirtualMeterOptions options);
    ~VirtualMeter(); // stops the thread and closes the pseudo-terminal
    VirtualMeter(const VirtualMeter &) = delete;
    VirtualMeter &operator=(const VirtualMeter &) = delete;

    // Path of the device side to open as the meter's serial port.
    std::string devicePath() const { return m_terminal.devicePath(); }

    // Starts streaming on the meter's own thread (no effect while it runs).
    void start();
    // Stops after the byte being sent and waits for the thread.
    void stop();
    // Stops and closes the controlling side: the device side sees the line go away.
    void closeLine();

    // True once `count` frames are sent and the pause after the last one has passed.
    bool finished() const { return m_finished.load(); }
    // Waits until finished() or the timeout; returns finished().
    bool waitFinished(std::chrono::milliseconds timeout);
    std::uint64_t framesSent() const { return m_framesSent.load(); }
    // Frames sent with a byte dropped or added (with `faults`).
    std::uint64_t framesWithAFault() const { return m_framesWithAFault.load(); }

private:
    void run();
    bool pauseUntil(std::chrono::steady_clock::time_point deadline); // false when stopped

    PseudoTerminal m_terminal;
    std::unique_ptr<FrameScenario> m_scenario;
    VirtualMeterOptions m_options;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopRequested = false;
    std::atomic<bool> m_finished{false};
    std::atomic<std::uint64_t> m_framesSent{0};
    std::atomic<std::uint64_t> m_framesWithAFault{0};
};

} // namespace ampertrace
