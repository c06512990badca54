// Which meter the program reads at start-up, on a fixture of the kernel's
// device tree: the bridge when present (even when it cannot be opened), a
// virtual meter, plainly marked, only when no bridge is present at all.
#include "connect_form.h"
#include "event_wait.h"
#include "fixture_device_tree.h"
#include "link_controller.h"
#include "main_form.h"
#include "qt_serial_control.h"
#include "show_form.h"
#include "start_up.h"
#include "virtual_meter.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace ampertrace
{
namespace
{

using testing::waitUntil;
using Outcome = StartUpLink::Outcome;

class StartUp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(devices.isValid());
        // Not shown: the test runs the start-up itself.
        window = std::make_unique<MainForm>();
    }
    void TearDown() override { window.reset(); }
    void addTty(const std::string &name, const std::string &driver)
    {
        devices.addTty(name, driver);
    }

    StartUpLink *startUp() const { return &window->startUp(); }
    QLabel *note() const { return startUp()->note(); }
    bool online() const
    {
        return !window->connectForm().findChild<QLabel *>(QStringLiteral("Label1_1"))->isHidden();
    }

    testing::FixtureDeviceTree devices;
    std::unique_ptr<MainForm> window;
};

TEST_F(StartUp, ABridgeThatCannotBeOpenedStaysOfflineWithoutAVirtualMeter)
{
    // The bridge's device node is missing, as after a driver hiccup; a
    // device that refuses this user is the same case with another reason.
    addTty("ttyUSB97", "cp210x");
    EXPECT_EQ(startUp()->run(StartOptions{}), Outcome::BridgeNotOpened);
    EXPECT_EQ(startUp()->virtualMeter(), nullptr);
    EXPECT_FALSE(window->serialControl().portOpen());
    EXPECT_FALSE(startUp()->readingsSimulated());
    EXPECT_FALSE(startUp()->reason().empty());
    EXPECT_FALSE(note()->isHidden());
    EXPECT_TRUE(note()->text().contains(QStringLiteral("/dev/ttyUSB97")));
    EXPECT_TRUE(note()->text().startsWith(QStringLiteral("METER NOT OPENED\n")));
    EXPECT_TRUE(note()->text().endsWith(QStringLiteral("\ndevice missing")));
    EXPECT_FALSE(note()->text().contains(QStringLiteral("SIMULATED")));
    EXPECT_TRUE(note()->toolTip().contains(QString::fromStdString(startUp()->reason())));
    EXPECT_TRUE(window->connectForm().isConnectEnabled());
    EXPECT_EQ(window->connectForm().portText(), QStringLiteral("/dev/ttyUSB97"))
        << "the port box names the bridge that was refused";
    waitUntil([] { return false; }, 100);
    EXPECT_FALSE(online());
}

TEST_F(StartUp, NoBridgeAtAllStartsAVirtualMeterMarkedSimulated)
{
    addTty("ttyS0", "serial8250"); // a plain serial line is no meter bridge
    EXPECT_EQ(startUp()->run(StartOptions{}), Outcome::VirtualMeterOpened);
    ASSERT_NE(startUp()->virtualMeter(), nullptr);
    EXPECT_EQ(window->serialControl().devicePath(), startUp()->virtualMeter()->devicePath());
    EXPECT_TRUE(startUp()->readingsSimulated());
    EXPECT_FALSE(note()->isHidden());
    EXPECT_TRUE(note()->text().startsWith(QStringLiteral("SIMULATED")));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ampertrace"));

    // Live readings arrive and the mark stays while they do.
    auto *readout = window->showForm().findChild<QLabel *>(QStringLiteral("Label4"));
    ASSERT_TRUE(waitUntil([&] { return online() && !readout->isHidden(); }, 5000));
    EXPECT_FALSE(note()->isHidden());

    // Picking another port closes the virtual meter's: nothing simulated is shown any more.
    emit window->connectForm().portPicked();
    EXPECT_FALSE(startUp()->readingsSimulated());
    EXPECT_TRUE(note()->isHidden());

    startUp()->stopVirtualMeter();
    EXPECT_EQ(startUp()->virtualMeter(), nullptr);
}

TEST_F(StartUp, NoBridgeAndNoVirtualMeterWantedStaysOffline)
{
    StartOptions options;
    options.virtualMeter = false;
    EXPECT_EQ(startUp()->run(options), Outcome::NoBridge);
    EXPECT_EQ(startUp()->virtualMeter(), nullptr);
    EXPECT_FALSE(window->serialControl().portOpen());
    EXPECT_TRUE(note()->isHidden());
}

TEST_F(StartUp, AGivenPortIsOpenedInsteadOfTheLookUp)
{
    addTty("ttyUSB97", "cp210x");
    VirtualMeter meter(makeDcScenario(2), VirtualMeterOptions{});
    StartOptions options;
    options.port = meter.devicePath();
    EXPECT_EQ(startUp()->run(options), Outcome::GivenPortOpened);
    EXPECT_EQ(window->serialControl().devicePath(), meter.devicePath());
    EXPECT_EQ(startUp()->virtualMeter(), nullptr);
    EXPECT_TRUE(note()->isHidden());
}

} // namespace
} // namespace ampertrace
