// The receive handler: each frame it takes goes, decoded and with the frame
// itself, to the one place that records it; what it refuses goes nowhere.
#include "decoder/frame_fields.h"
#include "link/bridge_lookup.h"
#include "link/receive_handler.h"
#include "tests/support/fake_serial_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ampertrace
{
namespace
{

using testing::FakeSerialControl;

class ReceiveHandlerTest : public ::testing::Test
{
protected:
    ReceiveHandlerTest()
        : handler(comm, log,
                  {[this](const Reading &r, const MeterFrame &frame) {
                       log.openNextRecord();
                       steps.push_back("record " + std::to_string(log.recordCount()) + " " +
                                       r.valueText);
                       frames.push_back(frame);
                   },
                   [this] { steps.push_back("resync"); }})
    {
    }

    static MeterFrame voltage(std::array<int, 5> digits)
    {
        FrameFields f;
        f.functionCode = 11;
        f.rangeCode = 1;
        f.digits = digits;
        return encodeFrame(f);
    }

    FakeSerialControl comm;
    ReadingLog log;
    std::vector<std::string> steps;
    std::vector<MeterFrame> frames;
    ReceiveHandler handler;
};

TEST_F(ReceiveHandlerTest, EachFrameIsHandedOnceDecodedWithTheFrameItCameFrom)
{
    const MeterFrame first = voltage({0, 1, 2, 3, 4});
    const MeterFrame second = voltage({0, 0, 0, 5, 6});
    for (const MeterFrame &frame : {first, second}) {
        comm.receive(frame);
        handler.onComm();
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"record 1 01.234", "record 2 00.056"}));
    EXPECT_EQ(frames, (std::vector<MeterFrame>{first, second}));
    EXPECT_EQ(handler.counters().accepted, 2);
    EXPECT_EQ(comm.inBufferCount(), 0);
}

TEST_F(ReceiveHandlerTest, RefusedEventsLeaveTheLogAndTheWindowsAlone)
{
    comm.receive(std::vector<std::uint8_t>(13, 1));
    handler.onComm();
    comm.receive(std::vector<std::uint8_t>(15, 1));
    handler.onComm();
    comm.event = 3;
    comm.receive(voltage({0, 0, 0, 0, 1}));
    handler.onComm();
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(log.recordCount(), 0);
    EXPECT_EQ(handler.counters().discarded, 2);
    EXPECT_EQ(comm.inBufferCount(), 14); // another event kind leaves the buffer
}

TEST_F(ReceiveHandlerTest, AFrameAcrossAPauseHandsTheLineBackToTheLinkWatch)
{
    const MeterFrame frame = voltage({0, 1, 2, 3, 4});
    const auto start = std::chrono::steady_clock::now();
    comm.receive(std::vector<std::uint8_t>(frame.begin(), frame.begin() + 7), start);
    comm.receive(std::vector<std::uint8_t>(frame.begin() + 7, frame.end()),
                 start + std::chrono::milliseconds(300));
    handler.onComm();
    EXPECT_EQ(steps, (std::vector<std::string>{"resync"}));
    EXPECT_EQ(log.recordCount(), 0);
    EXPECT_EQ(comm.inBufferCount(), 0);
}

TEST_F(ReceiveHandlerTest, AFullLogTakesNoFrame)
{
    while (!log.isFull())
        log.openNextRecord();
    comm.receive(voltage({0, 1, 2, 3, 4}));
    handler.onComm();
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(comm.inBufferCount(), 0);
}

TEST(RegisteredPortName, SizeCountsTheTerminatingNul)
{
    const char buffer[100] = "/dev/ttyUSB0";
    EXPECT_EQ(registeredPortName(buffer, sizeof buffer, 13), "/dev/ttyUSB0");
    EXPECT_EQ(registeredPortName(buffer, sizeof buffer, 5), "/dev");
    EXPECT_EQ(registeredPortName(buffer, sizeof buffer, 1), "");
    EXPECT_EQ(registeredPortName(buffer, sizeof buffer, 0), "");
    EXPECT_EQ(registeredPortName(buffer, 4, 100), "/dev"); // never past the buffer
}

} // namespace
} // namespace ampertrace
