// The serial link from a meter on a pseudo-terminal to the panel: opening,
// alignment to frame starts, faults on the line, the device going away, the
// port list and the probe.
#include "decoder/frame_fields.h"
#include "decoder/function_code.h"
#include "link/connect_form.h"
#include "link/link_controller.h"
#include "link/receive_gate.h"
#include "log/page_operations.h"
#include "panel/show_form.h"
#include "platform/serial/qt_serial_control.h"
#include "simulator/paced_writer.h"
#include "simulator/pseudo_terminal.h"
#include "tests/support/event_wait.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QSerialPort>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <numeric>

namespace ampertrace
{
namespace
{

using Bytes = std::vector<std::uint8_t>;

// Frame number i of a test stream: "22.000V" range, digits 0 1 i/100 i/10 i.
Bytes frameBytes(int i)
{
    FrameFields f;
    f.functionCode = functionCodeValue(FunctionCode::Voltage);
    f.rangeCode = 1;
    f.digits = {0, 1, (i / 100) % 10, (i / 10) % 10, i % 10};
    f.dcFlag = true;
    const MeterFrame frame = encodeFrame(f);
    return Bytes(frame.begin(), frame.end());
}

// Which test frame a reading came from, or -1 when it matches none.
int frameNumber(const Reading &r)
{
    if (r.functionCode != 11 || r.rangeCode != 1 || !r.dcFlag || r.digitValue < 1000 ||
        r.digitValue > 1999)
        return -1;
    return r.digitValue - 1000;
}

using testing::waitUntil;

bool isVisible(const QWidget &root, const char *name)
{
    const auto *w = root.findChild<QWidget *>(QString::fromLatin1(name));
    return w && !w->isHidden();
}

class LinkEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pty = std::make_unique<PseudoTerminal>();
        line = std::make_unique<PacedLine>(pty->controllerFd());
        LinkController::PanelLook look{[this] {
                                           ++onlineLooks;
                                           panel.showOnline();
                                       },
                                       [this] {
                                           ++offlineLooks;
                                           panel.showOffline();
                                       }};
        link = std::make_unique<LinkController>(comm, strip, std::move(look));
        link->setPortErrorReporter([this](const QString &reason) { errors << reason; });
        ReceiveSteps steps;
        steps.record = [this](const Reading &r, const MeterFrame &) {
            panel.applyReading(r);
            received.push_back(frameNumber(r));
        };
        link->setReceiveSteps(state.log, std::move(steps));
    }

    void TearDown() override
    {
        line->join();
        if (comm.portOpen())
            comm.setPortOpen(false);
    }

    bool connectTo(const std::string &path)
    {
        strip.setPortText(QString::fromStdString(path));
        return link->connectPort();
    }
    QComboBox *portList() const { return strip.findChild<QComboBox *>(QStringLiteral("Combo1")); }
    bool waitOnline(int ms = 2000)
    {
        return waitUntil([this] { return link->isOnline(); }, ms);
    }
    void waitLineDone()
    {
        ASSERT_TRUE(waitUntil([this] { return line->done(); }, 20000));
        testing::runEventsFor(60); // the last frame's settle time and event
    }

    // A frame is split by a hold-up of the writing thread longer than this,
    // which the link rightly takes for a pause between frames.
    static constexpr std::chrono::milliseconds kSplitsAFrame{15};

    static std::vector<LineChunk> frames(int first, int count, std::chrono::milliseconds pause)
    {
        std::vector<LineChunk> chunks;
        for (int i = first; i < first + count; ++i)
            chunks.push_back({frameBytes(i), pause});
        return chunks;
    }

    LogState state;
    PageOperations pages{state};
    QtSerialControl comm;
    ConnectForm strip;
    ShowForm panel{state, pages};
    std::unique_ptr<PseudoTerminal> pty;
    std::unique_ptr<PacedLine> line;
    std::unique_ptr<LinkController> link;
    std::vector<int> received;
    QStringList errors;
    int onlineLooks = 0;
    int offlineLooks = 0;
};

TEST_F(LinkEndToEnd, IdleLineGoesOnlineAtTheFirstTick)
{
    ASSERT_TRUE(connectTo(pty->devicePath())) << errors.join(", ").toStdString();
    EXPECT_FALSE(strip.isConnectEnabled());
    EXPECT_EQ(strip.connectFace(), ConnectFace::Grey);
    EXPECT_FALSE(link->blinkTimer().isActive());
    EXPECT_TRUE(link->linkWatchTimer().isActive());
    ASSERT_TRUE(waitOnline(500));
    EXPECT_FALSE(link->linkWatchTimer().isActive()); // no polling while online
    EXPECT_TRUE(isVisible(strip, "Label1_1"));
    EXPECT_FALSE(isVisible(strip, "Label1_0"));
    EXPECT_EQ(strip.flowFace(), FlowFace::Arrow);
    EXPECT_EQ(onlineLooks, 1);
    EXPECT_TRUE(isVisible(panel, "Label4"));
    EXPECT_FALSE(isVisible(panel, "Label5"));
}

TEST_F(LinkEndToEnd, OpeningWhileTheMeterStreamsDecodesOnlyWholeFrames)
{
    line->start(frames(0, 24, std::chrono::milliseconds(50)));
    // Open a few milliseconds into the third frame, with bytes already flowing.
    testing::runEventsFor(2 * 57 + 3);
    ASSERT_TRUE(connectTo(pty->devicePath()));
    waitLineDone();
    if (!line->keptLineTiming(kSplitsAFrame))
        GTEST_SKIP() << "the machine held the meter's thread up inside a frame";

    ASSERT_TRUE(link->isOnline());
    ASSERT_FALSE(received.empty());
    for (int n : received)
        EXPECT_NE(n, -1) << "a reading made of parts of two frames";
    EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
    EXPECT_GE(received.front(), 2); // the frames before the opening are gone
    EXPECT_EQ(received.back(), 23);
    // Once aligned, every later frame arrives.
    EXPECT_EQ(static_cast<int>(received.size()), 24 - received.front())
        << ::testing::PrintToString(received);
}

TEST_F(LinkEndToEnd, EveryFrameAtTheMetersPaceArrivesOnceInOrder)
{
    ASSERT_TRUE(connectTo(pty->devicePath()));
    ASSERT_TRUE(waitOnline());
    line->start(frames(0, 30, std::chrono::milliseconds(50)));
    waitLineDone();
    if (!line->keptLineTiming(kSplitsAFrame))
        GTEST_SKIP() << "the machine held the meter's thread up inside a frame";

    std::vector<int> expected(30);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(received, expected);
    EXPECT_EQ(panel.findChild<QLabel *>(QStringLiteral("Label4"))->text(),
              QStringLiteral("01.029"));
    EXPECT_EQ(link->receiveHandler()->counters().accepted, 30);
}

// Faults on the line in real time, delivered as a USB bridge with jitter
// delivers them: one run through the real serial layer. Every fault, delivery
// and hold-up of the program is judged on the test's own clock in the
// receive timeline's table.
TEST_F(LinkEndToEnd, LostExtraAndGarbageBytesNeverGiveAWrongReading)
{
    constexpr std::chrono::microseconds kUsbJitter{2000};
    // The longest gap this delivery itself puts between a 14th and a 15th byte.
    constexpr std::chrono::microseconds kLongestGap{3000};
    ASSERT_TRUE(connectTo(pty->devicePath()));
    ASSERT_TRUE(waitOnline());
    std::vector<LineChunk> chunks = frames(0, 16, std::chrono::milliseconds(50));
    chunks[3].bytes.erase(chunks[3].bytes.begin() + 5);                      // a byte lost
    chunks[6].bytes.insert(chunks[6].bytes.begin() + 7, std::uint8_t{0x37}); // a byte added
    chunks[9].bytes.insert(chunks[9].bytes.begin(), std::uint8_t{0x11});     // ... at the start
    chunks[12].bytes.push_back(std::uint8_t{0x22});                          // ... at the end
    chunks.insert(chunks.begin() + 14,
                  LineChunk{{0xFF, 0x00, 0x3B, 0x11, 0x22}, std::chrono::milliseconds(50)});
    line->start(chunks, kUsbJitter);
    waitLineDone();

    // A run of 15 bytes is recognised by its 15th byte arriving within the
    // quiet time after the 14th. A sender held up for longer than the quiet
    // time leaves is no line a meter drives: such chunks are named, and only
    // the frames the hold-up cannot have touched are judged.
    const auto tolerance = kQuietAfterFrame - kLongestGap;
    std::vector<bool> heldUp(chunks.size());
    bool anyHeldUp = false;
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        heldUp[c] = line->lateness(c) > tolerance;
        if (heldUp[c]) {
            anyHeldUp = true;
            std::cout << "[   NOTE   ] the machine held the meter's side up by "
                      << std::chrono::duration<double, std::milli>(line->lateness(c)).count()
                      << " ms in chunk " << c << "; the frames around it are not judged\n";
        }
    }
    const auto judged = [&](int frame) {
        // Chunk index of the frame (the garbage burst sits before frame 14).
        const std::size_t c = static_cast<std::size_t>(frame < 14 ? frame : frame + 1);
        return !heldUp[c] && (c == 0 || !heldUp[c - 1]);
    };

    if (!anyHeldUp) {
        for (int n : received)
            EXPECT_NE(n, -1) << "a wrong reading was decoded";
        EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
    }
    for (int n : {3, 6, 9, 12})
        if (judged(n)) {
            EXPECT_EQ(std::count(received.begin(), received.end(), n), 0)
                << "damaged frame " << n << " was taken";
        }
    // Reception realigns by itself: the frames after each fault come through.
    for (int n : {0, 1, 2, 5, 7, 8, 10, 11, 13, 15})
        if (judged(n)) {
            EXPECT_EQ(std::count(received.begin(), received.end(), n), 1) << "frame " << n;
        }
    EXPECT_TRUE(link->isOnline());
}

TEST_F(LinkEndToEnd, DeviceGoingAwayShowsOfflineAndConnectWorksAgain)
{
    ASSERT_TRUE(connectTo(pty->devicePath()));
    ASSERT_TRUE(waitOnline());
    line->start(frames(0, 5, std::chrono::milliseconds(20)));
    waitLineDone();
    ASSERT_EQ(received.size(), 5u);

    pty->close(); // the cable is pulled
    ASSERT_TRUE(waitUntil([this] { return !comm.portOpen(); }, 2000));
    testing::runEventsFor(30);
    EXPECT_TRUE(isVisible(strip, "Label1_0"));
    EXPECT_FALSE(isVisible(strip, "Label1_1"));
    EXPECT_EQ(strip.flowFace(), FlowFace::NoEntry);
    EXPECT_TRUE(strip.isConnectEnabled());
    EXPECT_TRUE(link->blinkTimer().isActive());
    EXPECT_EQ(offlineLooks, 1);
    EXPECT_TRUE(isVisible(panel, "Label5"));
    EXPECT_FALSE(isVisible(panel, "Label4"));
    EXPECT_EQ(panel.findChild<QLabel *>(QStringLiteral("Label4"))->text(),
              QStringLiteral("01.004"));

    // The device is back (a new line): connect opens it and readings flow again.
    line->join();
    pty = std::make_unique<PseudoTerminal>();
    line = std::make_unique<PacedLine>(pty->controllerFd());
    ASSERT_TRUE(connectTo(pty->devicePath())) << errors.join(", ").toStdString();
    ASSERT_TRUE(waitOnline());
    line->start(frames(5, 2, std::chrono::milliseconds(20)));
    waitLineDone();
    EXPECT_EQ(received, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LinkEndToEnd, PickingAListEntryClosesAnOpenPortOnly)
{
    ASSERT_TRUE(connectTo(pty->devicePath()));
    ASSERT_TRUE(waitOnline());
    portList()->setCurrentIndex(4);
    emit strip.portPicked();
    EXPECT_FALSE(comm.portOpen());
    EXPECT_EQ(comm.rThreshold(), 0);
    EXPECT_TRUE(link->blinkTimer().isActive());
    EXPECT_TRUE(strip.isConnectEnabled());
    EXPECT_TRUE(isVisible(strip, "Label1_0"));
    EXPECT_EQ(offlineLooks, 1);

    // While closed a pick changes nothing but the list's text.
    portList()->setCurrentIndex(6);
    emit strip.portPicked();
    EXPECT_EQ(offlineLooks, 1);
    EXPECT_EQ(strip.portText(), QStringLiteral("COM7"));
    EXPECT_FALSE(comm.portOpen());
}

TEST_F(LinkEndToEnd, ProbeRefusesMissingBusyAndUnknownPorts)
{
    EXPECT_FALSE(connectTo("/dev/ampertrace-no-such-device"));
    ASSERT_EQ(errors.size(), 1);

    QSerialPort other(QString::fromStdString(pty->devicePath()));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_FALSE(connectTo(pty->devicePath()));
    EXPECT_EQ(errors.size(), 2);
    other.close();

    // Text that is neither a list entry nor a device path never opens the
    // previously selected port.
    comm.setDevicePath(pty->devicePath());
    EXPECT_FALSE(connectTo("com3"));
    EXPECT_EQ(errors.size(), 3);

    EXPECT_FALSE(comm.portOpen());
    EXPECT_TRUE(link->blinkTimer().isActive());
    EXPECT_TRUE(strip.isConnectEnabled());
}

TEST_F(LinkEndToEnd, AnOpenPortStaysTheOneInUse)
{
    ASSERT_TRUE(connectTo(pty->devicePath()));
    PseudoTerminal other;
    EXPECT_FALSE(link->openGivenPort(QString::fromStdString(other.devicePath())));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(comm.portOpen());
    EXPECT_EQ(comm.devicePath(), pty->devicePath());
}

TEST_F(LinkEndToEnd, PortErrorBoxSaysWhy)
{
    link->setPortErrorReporter({}); // back to the message box
    link.reset();
    link = std::make_unique<LinkController>(comm, strip, LinkController::PanelLook{});
    QString title, text, detail;
    QTimer::singleShot(0, [&] {
        if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 2000))
            return;
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        title = box->windowTitle();
        text = box->text();
        detail = box->informativeText();
        box->accept();
    });
    EXPECT_FALSE(connectTo("/dev/ampertrace-no-such-device"));
    EXPECT_EQ(title, QStringLiteral("Ampertrace"));
    EXPECT_EQ(text, QStringLiteral("port error!"));
    EXPECT_FALSE(detail.isEmpty());
}

} // namespace
} // namespace ampertrace
