// Which meter the program reads at start-up, on a fixture of the kernel's
// device tree: the bridge when present (even when it cannot be opened), a
// virtual meter, plainly marked, only when no bridge is present at all.
#include "app/main_form.h"
#include "app/start_up.h"
#include "app/strip_note.h"
#include "link/connect_form.h"
#include "link/link_controller.h"
#include "panel/show_form.h"
#include "platform/serial/qt_serial_control.h"
#include "simulator/virtual_meter.h"
#include "tests/support/event_wait.h"
#include "tests/support/fake_serial_control.h"
#include "tests/support/fixture_device_tree.h"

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
    QLabel *note() const { return window->stripNote().label(); }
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

// Whether a line of the note shows `text`: whole, or cut in its middle with
// an ellipsis where the note is too narrow for it.
bool shownAs(const QString &line, const QString &text)
{
    const QChar ellipsis(0x2026);
    if (!line.contains(ellipsis))
        return line == text;
    return line.size() > 2 && text.startsWith(line.section(ellipsis, 0, 0)) &&
           text.endsWith(line.section(ellipsis, 1));
}

// The strip's short note for a refused bridge follows the kind of failure the
// serial layer reports, never the system's text, which is in the user's
// language: here texts as other languages give them, and English texts that
// would mislead a search, each under a kind that says otherwise.
TEST(StartUpNote, TheShortReasonFollowsTheKindOfFailureNotItsText)
{
    const struct {
        OpenFailureKind kind;
        const char *text;
        const char *note;
    } cases[] = {
        {OpenFailureKind::Missing, "Datei oder Verzeichnis nicht gefunden", "device missing"},
        {OpenFailureKind::PermissionRefused, "Permission non accord\u00E9e",
         "join group \"dialout\""},
        {OpenFailureKind::InUse, "Ger\u00E4t oder Ressource belegt", "in use by another program"},
        {OpenFailureKind::Other, "Argumento inv\u00E1lido (ioctl)", "Argumento inv\u00E1lido"},
        {OpenFailureKind::Other, "No such file or directory", "No such file or directory"},
        {OpenFailureKind::Missing, "the device is in use (dialout)", "device missing"},
        {OpenFailureKind::InUse, "No such file or directory", "in use by another program"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        testing::FixtureDeviceTree devices;
        ASSERT_TRUE(devices.isValid());
        devices.addTty("ttyUSB3", "cp210x");
        testing::FakeSerialControl comm;
        comm.failOpen = true;
        comm.failKind = c.kind;
        comm.failText = c.text;
        ConnectForm strip;
        LinkController link(comm, strip, LinkController::PanelLook{});
        StripNote note(strip);
        StartUpLink startUp(link, comm, note);
        ASSERT_EQ(startUp.run(StartOptions{}), Outcome::BridgeNotOpened);
        EXPECT_EQ(startUp.reasonKind(), c.kind);
        const QStringList lines = note.label()->text().split(u'\n');
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0], QStringLiteral("METER NOT OPENED"));
        EXPECT_EQ(lines[1], QStringLiteral("/dev/ttyUSB3"));
        EXPECT_TRUE(shownAs(lines[2], QString::fromUtf8(c.note))) << lines[2].toStdString();
        EXPECT_TRUE(note.label()->toolTip().contains(QString::fromUtf8(c.text)))
            << "the whole text stays in the tooltip";
    }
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
