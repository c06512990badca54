// Taking a lost port back, as the program's link and the recorder both do:
// only devices that are there are opened, the bridge's stable name before
// the path it was lost at, and a port opened meanwhile by other means ends
// the watch untouched. Devices are files in a temporary folder, stable names
// symbolic links to them, as /dev/serial/by-id has them.
#include "link/port_recovery.h"
#include "tests/support/fake_serial_control.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace ampertrace
{
namespace
{

class CountedTimer : public LinkTimer
{
public:
    void start() override { running = true; }
    void stop() override { running = false; }
    bool running = false;
};

class PortRecoveryTest : public ::testing::Test
{
protected:
    PortRecoveryTest()
    {
        std::filesystem::create_directories(folder / "by-id");
        recovery.setStableNamesFolder((folder / "by-id").string());
    }
    ~PortRecoveryTest() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // A device at `name`, present until removed.
    std::string device(const std::string &name)
    {
        const std::filesystem::path path = folder / name;
        std::ofstream(path).put('\n');
        return path.string();
    }
    // The bridge's stable name, leading to `target`.
    std::string stableName(const std::string &target)
    {
        const std::filesystem::path link = folder / "by-id" / "usb-Meter_Bridge_0001-if00-port0";
        std::error_code ignored;
        std::filesystem::remove(link, ignored);
        std::filesystem::create_symlink(target, link);
        return link.string();
    }
    // The port was open at `path` and went away.
    void openedThenLost(const std::string &path)
    {
        comm.setDevicePath(path);
        comm.setPortOpen(true);
        recovery.opened(path);
        comm.setPortOpen(false);
        recovery.lost(path);
    }

    std::filesystem::path folder = testing::makeTempFolder("ampertrace-port-recovery");
    testing::FakeSerialControl comm;
    CountedTimer timer;
    PortRecovery recovery{comm, timer};
};

TEST_F(PortRecoveryTest, NothingIsOpenedWhileTheDeviceIsAwayThenItIsTakenBackAtItsPath)
{
    const std::string port = device("ttyS4"); // no stable name
    openedThenLost(port);
    EXPECT_TRUE(recovery.isWatching());
    EXPECT_TRUE(timer.running);

    std::filesystem::remove(port);
    comm.setDevicePath("/elsewhere");
    EXPECT_EQ(recovery.tryAgain(), std::nullopt);
    EXPECT_FALSE(comm.portOpen()) << "a device that is not there is not opened";
    EXPECT_EQ(comm.devicePath(), "/elsewhere") << "nor named to the port";
    EXPECT_TRUE(recovery.isWatching());

    device("ttyS4");
    const std::optional<PortRecovery::Back> back = recovery.tryAgain();
    ASSERT_TRUE(back);
    EXPECT_TRUE(comm.portOpen());
    EXPECT_EQ(back->lostPath, port);
    EXPECT_EQ(back->backAs, port);
    EXPECT_FALSE(recovery.isWatching());
    EXPECT_FALSE(timer.running);
    EXPECT_EQ(recovery.tryAgain(), std::nullopt) << "once back, the watch is over";
}

TEST_F(PortRecoveryTest, TheBridgeComesBackByItsStableNameNotByTheOldPathAnotherDeviceTook)
{
    const std::string first = device("ttyUSB0");
    const std::string stable = stableName(first);
    openedThenLost(first);

    // Back as ttyUSB1; ttyUSB0 is another device's now.
    stableName(device("ttyUSB1"));
    std::optional<PortRecovery::Back> back = recovery.tryAgain();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->lostPath, first);
    EXPECT_EQ(back->backAs, stable);
    EXPECT_EQ(comm.devicePath(), stable);

    // Open at its stable name, which has none of its own: the name is kept
    // for the next time it goes away.
    recovery.opened(stable);
    comm.setPortOpen(false);
    recovery.lost(stable);
    stableName(device("ttyUSB2"));
    back = recovery.tryAgain();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->backAs, stable);
}

TEST_F(PortRecoveryTest, APortOpenedMeanwhileEndsTheWatchUntouched)
{
    const std::string port = device("ttyUSB0");
    openedThenLost(port);
    comm.setDevicePath("/dev/ttyUSB9"); // the user picked and opened another
    comm.setPortOpen(true);
    EXPECT_EQ(recovery.tryAgain(), std::nullopt);
    EXPECT_EQ(comm.devicePath(), "/dev/ttyUSB9");
    EXPECT_FALSE(recovery.isWatching());
    EXPECT_FALSE(timer.running);
}

TEST_F(PortRecoveryTest, StoppedItLooksNoMore)
{
    const std::string port = device("ttyUSB0");
    openedThenLost(port);
    recovery.stop();
    EXPECT_FALSE(timer.running);
    EXPECT_EQ(recovery.tryAgain(), std::nullopt);
    EXPECT_FALSE(comm.portOpen());
}

TEST(PortRecoveryBack, TheTimeAwayInSecondsToATenthWithAPoint)
{
    using std::chrono::milliseconds;
    const struct {
        milliseconds away;
        const char *text;
    } cases[] = {{milliseconds(0), "0.0"},
                 {milliseconds(1049), "1.0"},
                 {milliseconds(2960), "3.0"},
                 {milliseconds(61240), "61.2"}};
    for (const auto &c : cases) {
        PortRecovery::Back back;
        back.away = c.away;
        EXPECT_EQ(back.awayText(), c.text) << c.away.count();
    }
}

} // namespace
} // namespace ampertrace
