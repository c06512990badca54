// ampertrace-cli simulate: the device path, the frames that come out of it,
// the options, and a clean stop.
#include "cli/cli_commands.h"
#include "simulator/hex_frames.h"
#include "simulator/meter_scenarios.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace ampertrace
{
namespace
{

using Bytes = std::vector<std::uint8_t>;

// Starts the simulator and reads the device path from its first line.
class Simulator
{
public:
    explicit Simulator(const QStringList &args)
    {
        m_process.start(AMPERTRACE_CLI_PROGRAM, QStringList{"simulate"} + args);
        EXPECT_TRUE(m_process.waitForStarted());
        while (!m_process.canReadLine() && m_process.waitForReadyRead(5000)) {
        }
        m_path = m_process.readLine().trimmed().toStdString();
    }
    ~Simulator()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    const std::string &path() const { return m_path; }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    std::string m_path;
};

// Reads from the device side until `limit` bytes came, the line went away or time ran out.
Bytes readDevice(const std::string &path, std::size_t limit, std::chrono::milliseconds timeout)
{
    Bytes bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0) << path;
    if (fd < 0)
        return bytes;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (bytes.size() < limit && std::chrono::steady_clock::now() < deadline) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 20) <= 0)
            continue;
        std::uint8_t chunk[256];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0 && !(n < 0 && errno == EAGAIN))
            break; // the simulator closed its side
        if (n > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return bytes;
}

Bytes concat(const std::vector<MeterFrame> &frames)
{
    Bytes bytes;
    for (const MeterFrame &frame : frames)
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    return bytes;
}

// The simulator closes its side after the pause that follows the last frame
// (200 ms at five frames a second); the reader has that long for the last bytes.
TEST(SimulateProgram, WalkFramesComeOutOfThePrintedDevice)
{
    for (const bool wholeFrames : {true, false}) {
        QStringList args = {"--scenario", "walk", "--count", "4", "--rate", "5"};
        if (wholeFrames)
            args << "--whole-frames";
        Simulator simulator(args);
        ASSERT_EQ(simulator.path().rfind("/dev/pts/", 0), 0u) << simulator.path();
        const Bytes received =
            readDevice(simulator.path(), 4 * kFrameSize, std::chrono::seconds(10));

        auto walk = makeWalkScenario();
        std::vector<MeterFrame> expected;
        for (int i = 0; i < 4; ++i)
            expected.push_back(walk->nextFrame());
        EXPECT_EQ(received, concat(expected)) << "whole frames: " << wholeFrames;

        ASSERT_TRUE(simulator.process().waitForFinished(10000));
        EXPECT_EQ(simulator.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(simulator.process().exitCode(), 0);
        EXPECT_TRUE(simulator.process().readAllStandardOutput().isEmpty())
            << "only the device path goes to standard output";
    }
}

TEST(SimulateProgram, ReplaySendsTheFileAgainAndAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const MeterFrame a = encodeFrame(walkSteps()[5]);
    const MeterFrame b = encodeFrame(walkSteps()[30]);
    const QString file = dir.filePath("session.txt");
    std::ofstream(file.toStdString()) << formatHexFrame(a) << "\n\n" << formatHexFrame(b) << "\n";

    Simulator simulator(
        {"--scenario", "replay", file, "--count", "3", "--rate", "5", "--whole-frames"});
    const Bytes received = readDevice(simulator.path(), 3 * kFrameSize, std::chrono::seconds(10));
    EXPECT_EQ(received, concat({a, b, a}));
    ASSERT_TRUE(simulator.process().waitForFinished(10000));
    EXPECT_EQ(simulator.process().exitCode(), 0);
}

TEST(SimulateProgram, FaultsDropOrAddBytes)
{
    constexpr int kFrames = 30;
    Simulator simulator({"--scenario", "walk", "--faults", "--seed", "7", "--count",
                         QString::number(kFrames), "--rate", "20", "--whole-frames"});
    const Bytes received =
        readDevice(simulator.path(), 10 * kFrames * kFrameSize, std::chrono::seconds(10));
    ASSERT_TRUE(simulator.process().waitForFinished(10000));
    EXPECT_EQ(simulator.process().exitCode(), 0);
    // Each faulty frame is one byte short or long; most frames are whole.
    const auto total = static_cast<long>(received.size());
    EXPECT_NE(total, kFrames * kFrameSize);
    EXPECT_LT(std::abs(total - kFrames * kFrameSize), kFrames / 2);
}

TEST(SimulateProgram, StopsCleanlyOnTerminateAndInterrupt)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        Simulator simulator({});
        ASSERT_FALSE(simulator.path().empty());
        ::kill(static_cast<pid_t>(simulator.process().processId()), signal);
        ASSERT_TRUE(simulator.process().waitForFinished(5000)) << signal;
        EXPECT_EQ(simulator.process().exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(simulator.process().exitCode(), 0) << signal;
    }
}

TEST(SimulateProgram, UsbDeliveryKeepsEveryByteInOrder)
{
    Simulator simulator(
        {"--scenario", "walk", "--rate", "30", "--count", "6", "--usb", "--jitter", "2"});
    const Bytes received = readDevice(simulator.path(), 6 * kFrameSize, std::chrono::seconds(10));
    auto walk = makeWalkScenario();
    std::vector<MeterFrame> expected;
    for (int i = 0; i < 6; ++i)
        expected.push_back(walk->nextFrame());
    EXPECT_EQ(received, concat(expected));
}

TEST(SimulateOptions, ParsesAndRejects)
{
    SimulateOptions options;
    std::string error;
    ASSERT_TRUE(parseSimulateOptions({"--rate", "5.5", "--scenario", "replay", "f.txt",
                                      "--whole-frames", "--faults", "--count", "12", "--seed", "9"},
                                     options, error))
        << error;
    EXPECT_EQ(options.meter.rate, 5.5);
    EXPECT_EQ(options.scenario, SimulateScenario::Replay);
    EXPECT_EQ(options.replayFile, "f.txt");
    EXPECT_TRUE(options.meter.wholeFrames);
    EXPECT_TRUE(options.meter.faults);
    EXPECT_EQ(options.meter.count, 12u);
    EXPECT_EQ(options.meter.seed, 9u);

    SimulateOptions usb;
    ASSERT_TRUE(parseSimulateOptions({"--jitter", "2.5"}, usb, error)) << error;
    EXPECT_TRUE(usb.meter.usbBridge);
    EXPECT_EQ(usb.meter.jitter, std::chrono::microseconds(2500));
    ASSERT_TRUE(parseSimulateOptions({"--usb"}, usb = {}, error)) << error;
    EXPECT_TRUE(usb.meter.usbBridge);
    EXPECT_EQ(usb.meter.jitter, std::chrono::microseconds(0));

    const std::vector<std::vector<std::string>> bad = {
        {"--jitter"},      {"--jitter", "-1"}, {"--jitter", "101"},    {"--rate"},
        {"--rate", "0"},   {"--rate", "fast"}, {"--rate", "2000"},     {"--count", "0"},
        {"--count", "-3"}, {"--count", "3x"},  {"--scenario", "ramp"}, {"--scenario", "replay"},
        {"--verbose"},
    };
    for (const auto &args : bad) {
        SimulateOptions rejected;
        std::string why;
        EXPECT_FALSE(parseSimulateOptions(args, rejected, why)) << args[0];
        EXPECT_FALSE(why.empty());
    }
}

// A reader finds where a frame starts in a pause between frames; rates that
// leave none long enough were taken and gave no reading at all.
TEST(SimulateOptions, RatesWithoutAPauseLongEnoughAreRefusedWithTheFastestThatWorks)
{
    struct Case {
        std::vector<std::string> args;
        const char *fastest; // empty: taken
    } cases[] = {
        {{"--rate", "30"}, ""},
        {{"--rate", "31"}, "the fastest rate that works is 30.9"},
        {{"--rate", "50"}, "the fastest rate that works is 30.9"},
        {{"--rate", "30", "--usb"}, ""},
        {{"--usb", "--rate", "30.5"}, "the fastest rate that works with --usb is 30.0"},
        {{"--rate", "40", "--whole-frames"}, ""},
        {{"--whole-frames", "--rate", "50"},
         "the fastest rate that works with --whole-frames is 40.0"},
        {{"--rate", "1000", "--whole-frames"}, "is 40.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        SimulateOptions options;
        std::string error;
        const bool taken = parseSimulateOptions(c.args, options, error);
        EXPECT_EQ(taken, std::string(c.fastest).empty()) << error;
        if (!taken) {
            EXPECT_NE(error.find(c.fastest), std::string::npos) << error;
            EXPECT_NE(error.find("too short a pause between frames"), std::string::npos) << error;
        }
    }
}

TEST(SimulateProgram, UnreadableOrMalformedReplayFileFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bad = dir.filePath("bad.txt");
    std::ofstream(bad.toStdString()) << "01 02\n";
    const QString empty = dir.filePath("empty.txt");
    std::ofstream(empty.toStdString()) << "\n";

    for (const QString &file : {QString("/nonexistent/session.txt"), bad, empty}) {
        QProcess process;
        process.start(AMPERTRACE_CLI_PROGRAM, {"simulate", "--scenario", "replay", file});
        ASSERT_TRUE(process.waitForFinished(5000));
        EXPECT_EQ(process.exitCode(), kExitFailure) << file.toStdString();
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
        EXPECT_FALSE(process.readAllStandardError().isEmpty());
    }
}

} // namespace
} // namespace ampertrace
