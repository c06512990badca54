// The virtual meter's USB bridge: which bytes go out together, and when.
#include "decoder/meter_line.h"
#include "simulator/usb_bridge.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace ampertrace
{
namespace
{

using namespace std::chrono_literals;
using Clock = UsbBridge::Clock;

struct BridgeCase {
    std::string name;
    Clock::duration startInFrame; // where the first byte starts inside a USB frame
    std::size_t bytes;
    std::chrono::microseconds jitter;
    std::size_t packets; // 0: not fixed (jitter may merge nothing but shifts times)
};

class UsbBridgeCases : public ::testing::TestWithParam<BridgeCase>
{
};

TEST_P(UsbBridgeCases, HandsEveryByteOverInOrderAtTheEndOfItsUsbFrame)
{
    const BridgeCase &c = GetParam();
    const Clock::time_point frameStart{1000 * UsbBridge::kUsbFrame};
    std::vector<Clock::time_point> ends;
    for (std::size_t i = 0; i < c.bytes; ++i)
        ends.push_back(frameStart + c.startInFrame +
                       meter_line::kByteTime * static_cast<int>(i + 1));

    UsbBridge bridge(c.jitter, 7);
    const std::vector<UsbBridge::Packet> packets = bridge.packets(ends);
    if (c.packets != 0) {
        EXPECT_EQ(packets.size(), c.packets);
    }
    const auto usbFrame = [&](std::size_t b) {
        return (ends[b] - frameStart) / UsbBridge::kUsbFrame;
    };
    std::size_t byte = 0;
    Clock::time_point previous{};
    for (const UsbBridge::Packet &p : packets) {
        ASSERT_GT(p.count, 0u);
        EXPECT_GE(p.at, previous) << "packets never overtake each other";
        previous = p.at;
        const std::size_t first = byte;
        for (std::size_t k = 0; k < p.count; ++k, ++byte) {
            ASSERT_LT(byte, c.bytes);
            EXPECT_EQ(usbFrame(byte), usbFrame(first)) << "one packet holds one USB frame";
        }
        // At the end of its USB frame, later only by the jitter (or behind a packet
        // held back longer).
        const Clock::time_point due = frameStart + UsbBridge::kUsbFrame * (usbFrame(first) + 1);
        EXPECT_GE(p.at, due);
        if (c.jitter == 0us) {
            EXPECT_EQ(p.at, due);
        }
    }
    EXPECT_EQ(byte, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsbBridgeCases,
    ::testing::Values(
        // 14 bytes of 0.52 ms cover 7.29 ms: eight USB frames, two bytes in most.
        BridgeCase{"FrameFromAUsbFrameStart", 0ns, 14, 0us, 8},
        BridgeCase{"FrameFromMidUsbFrame", 400us, 14, 0us, 8},
        BridgeCase{"OneByte", 100us, 1, 0us, 1}, BridgeCase{"FifteenBytes", 0ns, 15, 0us, 8},
        BridgeCase{"FrameWithJitter", 0ns, 14, 2000us, 8},
        BridgeCase{"LongRunWithJitter", 300us, 200, 2000us, 0}),
    [](const ::testing::TestParamInfo<BridgeCase> &param) { return param.param.name; });

TEST(UsbBridge, BytesWrittenTogetherGoOutAsOnePacket)
{
    const Clock::time_point at{5000 * UsbBridge::kUsbFrame + 200us};
    UsbBridge bridge;
    const auto packets = bridge.packets(std::vector<Clock::time_point>(14, at));
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].count, 14u);
    EXPECT_EQ(packets[0].at, Clock::time_point{5001 * UsbBridge::kUsbFrame});
}

TEST(UsbBridge, JitterNeverReordersAcrossCalls)
{
    UsbBridge bridge(2000us, 3);
    Clock::time_point previous{};
    Clock::time_point start{100 * UsbBridge::kUsbFrame};
    for (int frame = 0; frame < 50; ++frame) {
        std::vector<Clock::time_point> ends;
        for (int i = 0; i < 14; ++i)
            ends.push_back(start + meter_line::kByteTime * (i + 1));
        for (const auto &p : bridge.packets(ends)) {
            EXPECT_GE(p.at, previous);
            EXPECT_LE(p.at - ends.front(), 10ms);
            previous = p.at;
        }
        start += 2ms + meter_line::kFrameTime; // frames closer than any meter sends them
    }
}

} // namespace
} // namespace ampertrace
