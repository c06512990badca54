// The link controller on a fake port: the start-up look-up, the link watch,
// the connect button's blink and the timers it owns.
#include "decoder/meter_line.h"
#include "link/connect_form.h"
#include "link/link_controller.h"
#include "tests/support/fake_serial_control.h"
#include "tests/support/fixture_device_tree.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ampertrace
{
namespace
{

using Bytes = std::vector<std::uint8_t>;

bool isVisible(const QWidget &root, const char *name)
{
    const auto *w = root.findChild<QWidget *>(QString::fromLatin1(name));
    return w && !w->isHidden();
}

// The link controller on a serial control that opens whatever it is given,
// with a fixture of the kernel's device tree for the start-up look-up.
class StartUpLookUp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(devices.isValid());
        link = std::make_unique<LinkController>(comm, strip, LinkController::PanelLook{});
    }

    void addTty(const std::string &name, const std::string &driver)
    {
        devices.addTty(name, driver);
    }

    testing::FixtureDeviceTree devices;
    testing::FakeSerialControl comm;
    ConnectForm strip;
    std::unique_ptr<LinkController> link;
};

TEST_F(StartUpLookUp, OpensTheBridgePortWithoutAsking)
{
    addTty("ttyS0", "serial8250");
    addTty("ttyUSB0", "cp210x");
    ASSERT_TRUE(link->startUpLookUp());
    EXPECT_TRUE(comm.portOpen());
    EXPECT_EQ(comm.devicePath(), "/dev/ttyUSB0");
    EXPECT_EQ(strip.portText(), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_FALSE(strip.isConnectEnabled());
    EXPECT_EQ(strip.connectFace(), ConnectFace::Grey);
    EXPECT_FALSE(link->blinkTimer().isActive());
    EXPECT_TRUE(link->linkWatchTimer().isActive());
    link->linkWatchTick(); // nothing waiting: armed
    EXPECT_EQ(comm.rThreshold(), 14);
    EXPECT_TRUE(isVisible(strip, "Label1_1"));
}

TEST_F(StartUpLookUp, NoBridgeLeavesTheStripAsItStarted)
{
    addTty("ttyS0", "serial8250");
    addTty("ttyACM0", "cdc_acm");
    EXPECT_FALSE(link->startUpLookUp());
    EXPECT_FALSE(comm.portOpen());
    EXPECT_EQ(strip.portText(), QStringLiteral("COM3"));
    EXPECT_TRUE(link->blinkTimer().isActive());
    EXPECT_TRUE(strip.isConnectEnabled());
}

TEST_F(StartUpLookUp, AFailedOpeningKeepsTheConnectButtonUsable)
{
    addTty("ttyUSB0", "cp210x");
    comm.failOpen = true;
    EXPECT_FALSE(link->startUpLookUp());
    EXPECT_TRUE(link->blinkTimer().isActive());
    EXPECT_TRUE(strip.isConnectEnabled());
    // The port box names the refused bridge, so the connect button tries it again.
    EXPECT_EQ(strip.portText(), QStringLiteral("/dev/ttyUSB0"));
    comm.failOpen = false;
    link->connectPort();
    EXPECT_TRUE(comm.portOpen());
    EXPECT_EQ(comm.devicePath(), "/dev/ttyUSB0");
}

TEST_F(StartUpLookUp, LinkWatchDiscardsUntilAPauseAndStopsWhenThePortCloses)
{
    addTty("ttyUSB0", "cp210x");
    ASSERT_TRUE(link->startUpLookUp());
    comm.receive(Bytes{1, 2, 3});
    link->linkWatchTick();
    EXPECT_EQ(comm.inBufferCount(), 0);
    EXPECT_EQ(comm.rThreshold(), 0);
    EXPECT_TRUE(link->linkWatchTimer().isActive());

    comm.setPortOpen(false); // closed under the watch
    link->linkWatchTick();
    EXPECT_FALSE(link->linkWatchTimer().isActive());
    EXPECT_EQ(comm.rThreshold(), 0);
}

TEST_F(StartUpLookUp, TimersStartAsTheStripLoads)
{
    const QTimer &watch = link->linkWatchTimer();
    EXPECT_EQ(watch.objectName(), QStringLiteral("Timer1"));
    EXPECT_FALSE(watch.isActive());
    EXPECT_EQ(watch.intervalAsDuration(), meter_line::kLinkWatchPause);
    EXPECT_FALSE(watch.isSingleShot());

    const QTimer &blink = link->blinkTimer();
    EXPECT_EQ(blink.objectName(), QStringLiteral("btn_connTimer"));
    EXPECT_TRUE(blink.isActive());
    EXPECT_EQ(blink.interval(), 500);
    EXPECT_FALSE(blink.isSingleShot());
    EXPECT_EQ(strip.connectFace(), ConnectFace::Blue);
}

TEST_F(StartUpLookUp, BlinkRunsMagentaGreenBlueAndNeverGrey)
{
    const std::vector<ConnectFace> expected = {
        ConnectFace::Magenta, ConnectFace::Green, ConnectFace::Blue,   ConnectFace::Magenta,
        ConnectFace::Green,   ConnectFace::Blue,  ConnectFace::Magenta};
    for (ConnectFace face : expected) {
        link->blinkStep();
        EXPECT_EQ(strip.connectFace(), face);
    }

    // The grey face shown while a port is open does not disturb the cycle: when the blink
    // starts again it carries on from its own counter.
    strip.setConnectFace(ConnectFace::Grey);
    link->blinkStep();
    EXPECT_EQ(strip.connectFace(), ConnectFace::Green);
    link->blinkStep();
    EXPECT_EQ(strip.connectFace(), ConnectFace::Blue);
}

TEST_F(StartUpLookUp, BlinkTimerTurnsTheFaces)
{
    auto *blink = link->findChild<QTimer *>(QStringLiteral("btn_connTimer"));
    ASSERT_NE(blink, nullptr);
    blink->setInterval(1);
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return strip.connectFace() == ConnectFace::Magenta; }, 5000));
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return strip.connectFace() == ConnectFace::Green; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([this] { return strip.connectFace() == ConnectFace::Blue; }, 5000));
}

} // namespace
} // namespace ampertrace
