// How a full-speed USB serial bridge hands the line's bytes to the host: the
// bytes that reach it during one 1 ms USB frame go out together at the
// frame's end, each packet possibly later still (the host's work queue),
// never out of order.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace ampertrace
{

class UsbBridge
{
public:
    using Clock = std::chrono::steady_clock;
    // One USB full-speed frame.
    static constexpr std::chrono::microseconds kUsbFrame{1000};

    struct Packet {
        Clock::time_point at; // when the bytes reach the host
        std::size_t count;    // how many bytes, in line order
    };

    // Each packet is held back by a random extra delay of up to `jitter`.
    explicit UsbBridge(std::chrono::microseconds jitter = {}, std::uint32_t seed = 1);

    // The packets for bytes that were complete on the line at `byteEnds`
    // (ascending). Packets come out in order, also across calls.
    std::vector<Packet> packets(const std::vector<Clock::time_point> &byteEnds);

private:
    std::chrono::microseconds m_jitter;
    std::mt19937 m_random;
    Clock::time_point m_lastPacket{};
    Clock::time_point m_openFrame{}; // end of the USB frame of the last packet
};

} // namespace ampertrace
