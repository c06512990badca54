// The device probe: free, held, missing and refused devices.
#include "platform/serial/qt_serial_control.h"
#include "platform/serial/serial_probe.h"
#include "simulator/pseudo_terminal.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace ampertrace
{
namespace
{

TEST(SerialProbe, AFreePseudoTerminalPassesAndStaysFree)
{
    PseudoTerminal terminal;
    EXPECT_TRUE(probeSerialDevice(terminal.devicePath()).ok);
    EXPECT_TRUE(probeSerialDevice(terminal.devicePath()).ok) << "the probe let go of the device";

    QtSerialControl control;
    control.setDevicePath(terminal.devicePath());
    EXPECT_TRUE(control.setPortOpen(true)) << control.errorText();
    EXPECT_EQ(probeSerialDevice(terminal.devicePath()).kind, OpenFailureKind::InUse);
}

TEST(SerialProbe, FailuresGiveTheirKindAndSayWhyInTheSystemsWords)
{
    PseudoTerminal held;
    QtSerialControl holder;
    holder.setDevicePath(held.devicePath());
    ASSERT_TRUE(holder.setPortOpen(true)) << holder.errorText();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string plainFile = dir.filePath("not-a-tty").toStdString();
    std::ofstream(plainFile) << "x";

    struct Case {
        std::string path;
        OpenFailureKind kind;
        std::string reasonPart;
    };
    const Case cases[] = {
        {"/dev/ampertrace-no-such-device", OpenFailureKind::Missing, "No such file or directory"},
        {held.devicePath(), OpenFailureKind::InUse, "Device or resource busy"},
        {plainFile, OpenFailureKind::Other, ""},
        {"", OpenFailureKind::Missing, "no device"},
    };
    for (const Case &c : cases) {
        const SerialProbeResult result = probeSerialDevice(c.path);
        EXPECT_FALSE(result.ok) << c.path;
        EXPECT_EQ(result.kind, c.kind) << c.path;
        EXPECT_FALSE(result.reason.empty()) << c.path;
        EXPECT_NE(result.reason.find(c.reasonPart), std::string::npos)
            << c.path << ": " << result.reason;
    }
    EXPECT_TRUE(holder.portOpen()) << "a failed probe must not disturb the holder";
}

TEST(SerialProbe, ARefusedDeviceMentionsTheDialoutGroup)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser may open any device";
    PseudoTerminal terminal;
    ASSERT_EQ(::chmod(terminal.devicePath().c_str(), 0), 0);
    const SerialProbeResult result = probeSerialDevice(terminal.devicePath());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.kind, OpenFailureKind::PermissionRefused);
    EXPECT_NE(result.reason.find("Permission denied"), std::string::npos) << result.reason;

    QtSerialControl control;
    control.setDevicePath(terminal.devicePath());
    EXPECT_FALSE(control.setPortOpen(true));
    EXPECT_EQ(control.errorKind(), OpenFailureKind::PermissionRefused);
    EXPECT_NE(result.reason.find("\"dialout\""), std::string::npos) << result.reason;
}

} // namespace
} // namespace ampertrace
