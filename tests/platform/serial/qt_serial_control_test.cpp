// The serial control against a pseudo-terminal: line settings, the receive
// threshold, discarding, arrival times and losing the device.
#include "decoder/meter_line.h"
#include "link/receive_gate.h"
#include "platform/serial/qt_serial_control.h"
#include "simulator/meter_scenarios.h"
#include "simulator/paced_writer.h"
#include "simulator/pseudo_terminal.h"
#include "simulator/virtual_meter.h"
#include "tests/support/event_wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

namespace ampertrace
{
namespace
{

using namespace std::chrono_literals;
using testing::runEventsFor;
using testing::waitUntil;

constexpr auto kWaitLimit = 5s;
using Bytes = std::vector<std::uint8_t>;

Bytes joined(const Arrivals &waiting)
{
    Bytes bytes;
    for (const ArrivedChunk &chunk : waiting)
        bytes.insert(bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
    return bytes;
}

Bytes countingBytes(std::size_t n, std::uint8_t first = 0)
{
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

// A serial control opened on the device side of a pseudo-terminal the test writes into.
class SerialControlOnPty : public ::testing::Test
{
protected:
    void SetUp() override
    {
        control.setDevicePath(terminal.devicePath());
        ASSERT_TRUE(control.setPortOpen(true)) << control.errorText();
        control.OnComm = [this] {
            ++events;
            eventCounts.push_back(control.inBufferCount());
            eventCommEvents.push_back(control.commEvent());
        };
        control.onPortLost = [this](const std::string &reason) {
            ++losses;
            lossReason = reason;
        };
    }

    void send(const Bytes &bytes)
    {
        ASSERT_EQ(::write(terminal.controllerFd(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    bool waitForCount(int n)
    {
        return waitUntil([&] { return control.inBufferCount() >= n; }, kWaitLimit) &&
               control.inBufferCount() == n;
    }

    PseudoTerminal terminal;
    QtSerialControl control;
    int events = 0;
    std::vector<int> eventCounts;
    std::vector<int> eventCommEvents;
    int losses = 0;
    std::string lossReason;
};

TEST_F(SerialControlOnPty, OpensWithTheMeterLineSettingsAndThresholdZero)
{
    const LineSettings port = control.lineSettings();
    EXPECT_TRUE(control.portOpen());
    EXPECT_EQ(port.baudRate, meter_line::kBaudRate);
    EXPECT_EQ(port.dataBits, QSerialPort::Data8);
    EXPECT_EQ(port.parity, QSerialPort::NoParity);
    EXPECT_EQ(port.stopBits, QSerialPort::OneStop);
    EXPECT_EQ(port.flowControl, QSerialPort::NoFlowControl);
    EXPECT_EQ(control.rThreshold(), 0);
    EXPECT_EQ(control.inBufferCount(), 0);

    // Reopening keeps the port; closing resets, and the next opening starts at threshold 0.
    control.setRThreshold(14);
    EXPECT_TRUE(control.setPortOpen(true));
    EXPECT_EQ(control.rThreshold(), 14);
    EXPECT_TRUE(control.setPortOpen(false));
    EXPECT_FALSE(control.portOpen());
    EXPECT_TRUE(control.setPortOpen(true)) << control.errorText();
    EXPECT_EQ(control.rThreshold(), 0);
}

TEST_F(SerialControlOnPty, ThresholdZeroRaisesNoEventWhateverArrives)
{
    send(countingBytes(14));
    ASSERT_TRUE(waitForCount(14));
    send(countingBytes(30));
    ASSERT_TRUE(waitForCount(44));
    runEventsFor(50ms);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(control.input(), [] {
        Bytes all = countingBytes(14);
        const Bytes more = countingBytes(30);
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }());
    EXPECT_EQ(control.inBufferCount(), 0);
}

TEST_F(SerialControlOnPty, EventIsRaisedOnceTheThresholdIsReached)
{
    control.setRThreshold(14);
    send(countingBytes(13));
    ASSERT_TRUE(waitForCount(13));
    runEventsFor(30ms);
    EXPECT_EQ(events, 0) << "13 bytes are below the threshold";

    send({0xAA});
    ASSERT_TRUE(waitUntil([&] { return events > 0; }, kWaitLimit));
    ASSERT_EQ(events, 1);
    EXPECT_EQ(eventCounts[0], 14);
    EXPECT_EQ(eventCommEvents[0], SerialControl::kEventReceive);
    Bytes expected = countingBytes(13);
    expected.push_back(0xAA);
    EXPECT_EQ(control.input(), expected);
}

TEST_F(SerialControlOnPty, RaisingTheThresholdOverWaitingBytesWaitsForTheNextArrival)
{
    send(countingBytes(14));
    ASSERT_TRUE(waitForCount(14));
    control.setRThreshold(14);
    runEventsFor(30ms);
    EXPECT_EQ(events, 0);

    send({0x55});
    ASSERT_TRUE(waitUntil([&] { return events > 0; }, kWaitLimit));
    EXPECT_EQ(eventCounts.at(0), 15);
}

TEST_F(SerialControlOnPty, WritingZeroDiscardsEverythingWaiting)
{
    send(countingBytes(20));
    ASSERT_TRUE(waitForCount(20));
    control.setInBufferCount(5); // only 0 discards
    EXPECT_EQ(control.inBufferCount(), 20);
    control.setInBufferCount(0);
    EXPECT_EQ(control.inBufferCount(), 0);
    runEventsFor(30ms);
    EXPECT_EQ(control.inBufferCount(), 0) << "discarded bytes came back";

    // The next frame is received alone, without a stale byte in front.
    control.setRThreshold(14);
    const Bytes frame = countingBytes(14, 0x40);
    send(frame);
    ASSERT_TRUE(waitUntil([&] { return events > 0; }, kWaitLimit));
    EXPECT_EQ(eventCounts.at(0), 14);
    EXPECT_EQ(control.input(), frame);
}

// What only a real line shows: the times the control notes for the chunks it
// takes in mark a pause between them, so the gate can tell a frame from the
// tail of one and the head of the next.
TEST_F(SerialControlOnPty, ArrivalTimesShowAPauseInsideTheWaitingBytes)
{
    constexpr auto kLongPause = meter_line::kLinkWatchPause * 5;
    EXPECT_TRUE(control.takeWaiting().empty()) << "nothing waiting";
    send(countingBytes(14));
    ASSERT_TRUE(waitForCount(14));
    Arrivals waiting = control.takeWaiting();
    EXPECT_TRUE(arrivedTogether(waiting));
    EXPECT_EQ(joined(waiting), countingBytes(14));
    EXPECT_EQ(control.inBufferCount(), 0);

    // The first half of a frame, a pause far longer than a byte gap, the second half.
    send(countingBytes(7));
    ASSERT_TRUE(waitForCount(7));
    runEventsFor(kLongPause);
    send(countingBytes(7, 7));
    ASSERT_TRUE(waitForCount(14));
    waiting = control.takeWaiting();
    EXPECT_FALSE(arrivedTogether(waiting));
    EXPECT_EQ(joined(waiting), countingBytes(14));
    EXPECT_GE(waiting.back().at - waiting.front().at, kLongPause);

    // Emptying the buffer starts afresh, whether by discarding or by reading.
    send(countingBytes(3));
    ASSERT_TRUE(waitForCount(3));
    control.setInBufferCount(0);
    runEventsFor(kLongPause);
    send(countingBytes(14));
    ASSERT_TRUE(waitForCount(14));
    EXPECT_TRUE(arrivedTogether(control.takeWaiting()));

    send(countingBytes(3));
    ASSERT_TRUE(waitForCount(3));
    runEventsFor(kLongPause);
    send(countingBytes(3));
    ASSERT_TRUE(waitForCount(6));
    EXPECT_EQ(control.input().size(), 6u);
    send(countingBytes(14));
    ASSERT_TRUE(waitForCount(14));
    EXPECT_TRUE(arrivedTogether(control.takeWaiting()));
}

TEST_F(SerialControlOnPty, ClosingTheWriterSideLosesThePortOnce)
{
    control.setRThreshold(14);
    send(countingBytes(5));
    ASSERT_TRUE(waitForCount(5));
    terminal.close();

    ASSERT_TRUE(waitUntil([&] { return losses > 0; }, kWaitLimit));
    runEventsFor(200ms); // a port left open would report the error again and again
    EXPECT_EQ(losses, 1);
    EXPECT_FALSE(control.portOpen());
    EXPECT_FALSE(lossReason.empty());
    EXPECT_EQ(control.errorText(), lossReason);
    EXPECT_EQ(control.inBufferCount(), 0);
    EXPECT_TRUE(control.input().empty());
    EXPECT_EQ(events, 0);

    // The device is gone for good: opening it again fails and loses nothing more.
    EXPECT_FALSE(control.setPortOpen(true));
    runEventsFor(50ms);
    EXPECT_EQ(losses, 1);
}

// Taking and discarding the waiting bytes while the line streams: the reader
// may then find nothing where the device looked readable a moment before,
// which is no loss of the device.
TEST_F(SerialControlOnPty, TakingWhileBytesStreamNeverLosesThePort)
{
    std::vector<LineChunk> chunks;
    for (int i = 0; i < 150; ++i)
        chunks.push_back({countingBytes(14, static_cast<std::uint8_t>(i)), 1ms});
    PacedLine line(terminal.controllerFd());
    line.start(chunks, std::chrono::microseconds(0)); // as a USB bridge hands them over
    std::size_t taken = 0;
    for (int turn = 0; !line.done(); ++turn) {
        if (turn % 2 == 0) {
            for (const ArrivedChunk &chunk : control.takeWaiting())
                taken += chunk.bytes.size();
        } else {
            control.setInBufferCount(0);
        }
        runEventsFor(1ms);
    }
    line.join();
    runEventsFor(20ms);
    EXPECT_EQ(losses, 0) << lossReason;
    EXPECT_TRUE(control.portOpen());
    EXPECT_GT(taken, 0u);
}

TEST(SerialControlPorts, PortNumbersSelectTheSerialDevices)
{
    QtSerialControl control;
    struct Case {
        int port;
        int expectedPort;
        const char *path;
    };
    // Numbers outside 1 to 16 keep the previous port.
    const Case cases[] = {{1, 1, "/dev/ttyS0"},   {3, 3, "/dev/ttyS2"},    {16, 16, "/dev/ttyS15"},
                          {0, 16, "/dev/ttyS15"}, {17, 16, "/dev/ttyS15"}, {-1, 16, "/dev/ttyS15"}};
    for (const Case &c : cases) {
        control.setCommPort(c.port);
        EXPECT_EQ(control.commPort(), c.expectedPort) << c.port;
        EXPECT_EQ(control.devicePath(), c.path) << c.port;
    }

    control.setDevicePath("/dev/ttyUSB0");
    EXPECT_EQ(control.devicePath(), "/dev/ttyUSB0");
    control.setCommPort(5);
    EXPECT_EQ(control.devicePath(), "/dev/ttyS4") << "a port number replaces the typed path";
}

TEST(SerialControlPorts, OpeningAMissingOrHeldDeviceFailsWithAReason)
{
    QtSerialControl control;
    control.setDevicePath("/dev/ampertrace-no-such-device");
    EXPECT_FALSE(control.setPortOpen(true));
    EXPECT_FALSE(control.portOpen());
    EXPECT_EQ(control.errorKind(), OpenFailureKind::Missing);
    EXPECT_EQ(control.errorText(), "No such file or directory");
    EXPECT_EQ(control.inBufferCount(), 0);

    PseudoTerminal terminal;
    QtSerialControl first;
    first.setDevicePath(terminal.devicePath());
    ASSERT_TRUE(first.setPortOpen(true)) << first.errorText();
    QtSerialControl second;
    second.setDevicePath(terminal.devicePath());
    EXPECT_FALSE(second.setPortOpen(true));
    EXPECT_EQ(second.errorKind(), OpenFailureKind::InUse);
    EXPECT_NE(second.errorText().find("in use"), std::string::npos) << second.errorText();

    // Once the first holder lets go, the device can be opened again.
    first.setPortOpen(false);
    EXPECT_TRUE(second.setPortOpen(true)) << second.errorText();
    EXPECT_EQ(second.errorKind(), OpenFailureKind::None);
}

// The virtual meter's frames through the control, as the receive handler sees them.
class SerialControlWithMeter : public ::testing::TestWithParam<bool>
{
};

TEST_P(SerialControlWithMeter, EachFrameArrivesWholeAtOneEvent)
{
    const bool wholeFrames = GetParam();
    constexpr int kFrames = 6;
    VirtualMeterOptions options;
    options.rate = 25;
    options.wholeFrames = wholeFrames;
    options.count = kFrames;
    VirtualMeter meter(makeWalkScenario(), options);

    QtSerialControl control;
    control.setDevicePath(meter.devicePath());
    ASSERT_TRUE(control.setPortOpen(true)) << control.errorText();
    std::vector<Bytes> received;
    std::vector<int> counts;
    std::vector<bool> together;
    control.OnComm = [&] {
        counts.push_back(control.inBufferCount());
        const Arrivals waiting = control.takeWaiting();
        together.push_back(arrivedTogether(waiting));
        received.push_back(joined(waiting));
    };
    control.setRThreshold(14);
    meter.start();

    ASSERT_TRUE(waitUntil([&] { return received.size() >= kFrames; }, 10s));
    auto walk = makeWalkScenario();
    for (std::size_t i = 0; i < kFrames; ++i) {
        const MeterFrame expected = walk->nextFrame();
        EXPECT_EQ(counts[i], 14) << "frame " << i;
        EXPECT_EQ(received[i], Bytes(expected.begin(), expected.end())) << "frame " << i;
    }
    const auto togetherCount = std::count(together.begin(), together.end(), true);
    const std::size_t chunks = control.chunksArrived();
    if (wholeFrames) {
        EXPECT_EQ(chunks, std::size_t{kFrames});
        EXPECT_EQ(togetherCount, kFrames);
    } else {
        EXPECT_GT(chunks, std::size_t{kFrames}) << "paced bytes should arrive in pieces";
        // A busy machine can hold up the virtual meter's writer in the middle
        // of a frame, which a meter's line never does; a gap limit below the
        // byte spacing would split every frame.
        EXPECT_GE(togetherCount, kFrames / 2);
    }
}

std::string deliveryName(const ::testing::TestParamInfo<bool> &param)
{
    return param.param ? "WholeFrames" : "PacedBytes";
}

INSTANTIATE_TEST_SUITE_P(PacedAndWhole, SerialControlWithMeter, ::testing::Bool(), deliveryName);

} // namespace
} // namespace ampertrace
