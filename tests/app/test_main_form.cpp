// The main window as the user meets it: its size, buttons and child windows,
// and the whole program in one process reading a virtual meter on a
// pseudo-terminal, through to the exit with its question and the report.
#include "app/main_form.h"
#include "app/start_up.h"
#include "app/strip_note.h"
#include "datalog/data_form.h"
#include "graph/graph_window_host.h"
#include "history/history_window.h"
#include "journal/journal.h"
#include "link/connect_form.h"
#include "link/link_controller.h"
#include "log/stamp_clock.h"
#include "panel/show_form.h"
#include "platform/serial/qt_serial_control.h"
#include "simulator/meter_scenarios.h"
#include "simulator/virtual_meter.h"
#include "tests/app/modal_driver.h"
#include "tests/support/event_wait.h"
#include "tests/support/fixture_device_tree.h"
#include "tests/support/frame_records.h"
#include "tests/support/made_sessions.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace ampertrace
{
namespace
{

using testing::ModalDriver;
using testing::waitUntil;

// Every test reads a kernel device tree without a bridge, never the machine's own.
class MainWindow : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(devices.isValid()); }

    static StartOptions offlineStart()
    {
        StartOptions options;
        options.virtualMeter = false;
        return options;
    }

    testing::FixtureDeviceTree devices;
};

QRect childPlace(const MainForm &form, const QWidget &child)
{
    return QRect(child.mapTo(&form.mdiArea(), QPoint(0, 0)), child.size());
}

TEST_F(MainWindow, ContainerWithThreeFixedBorderlessChildren)
{
    MainForm form(offlineStart());
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.loaded(); }, 1000));

    EXPECT_EQ(form.windowTitle(), QStringLiteral("Ampertrace"));
    EXPECT_EQ(form.frameGeometry().size(), QSize(950, 678));
    EXPECT_EQ(form.centralWidget(), &form.mdiArea());
    EXPECT_EQ(form.mdiArea().geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(form.mdiArea().background(), form.palette().brush(QPalette::Dark));
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((form.frameGeometry().center() - centre).manhattanLength(), 2);

    // Minimise and close, but no maximise.
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));

    // The three child windows, in this order, borderless and where they belong.
    const QList<QMdiSubWindow *> children = form.mdiArea().subWindowList();
    ASSERT_EQ(children.size(), 3);
    const std::array<std::pair<QString, QRect>, 3> expected = {
        std::pair{QStringLiteral("ConnectForm"), QRect(0, 0, 938, 40)},
        std::pair{QStringLiteral("ShowForm"), QRect(0, 40, 500, 600)},
        std::pair{QStringLiteral("DataForm"), QRect(500, 40, 438, 600)}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QMdiSubWindow *child = children.at(static_cast<qsizetype>(i));
        SCOPED_TRACE(expected[i].first.toStdString());
        ASSERT_NE(child->widget(), nullptr);
        EXPECT_EQ(child->widget()->objectName(), expected[i].first);
        EXPECT_TRUE(child->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(child->geometry(), expected[i].second);
        EXPECT_EQ(childPlace(form, *child->widget()), expected[i].second);
        EXPECT_TRUE(child->isVisible());
        EXPECT_EQ(child->systemMenu(), nullptr);
        // A child cannot be closed on its own (Ctrl+F4).
        child->close();
        EXPECT_TRUE(child->isVisible());
    }

    EXPECT_EQ(form.varmax(), 50000.0);
    EXPECT_EQ(form.varmin(), 50000.0);
    EXPECT_NE(form.findChild<QtSerialControl *>(QStringLiteral("MSComm1")), nullptr);
    ASSERT_TRUE(waitUntil(
        [&] { return form.startUp().outcome() == StartUpLink::Outcome::NoBridge; }, 1000));
    EXPECT_FALSE(form.serialControl().portOpen());
    // Offline: the panel says so and shows no reading; the strip offers its first port.
    EXPECT_FALSE(form.showForm().findChild<QLabel *>(QStringLiteral("Label5"))->isHidden());
    EXPECT_TRUE(form.showForm().findChild<QLabel *>(QStringLiteral("Label4"))->isHidden());
    EXPECT_EQ(form.connectForm().portText(), QStringLiteral("COM3"));
}

TEST_F(MainWindow, PanelsGraphButtonOpensTheGraphWindowWithTheDataWindowsClock)
{
    const FixedStampClock clock({"2024-05-03", "14:07:09"});
    MainForm::Services services;
    services.clock = &clock;
    MainForm form(offlineStart(), services);
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.loaded(); }, 1000));
    QWidget *image1 = form.showForm().findChild<QWidget *>(QStringLiteral("Image1"));
    ASSERT_NE(image1, nullptr);
    QTest::mouseClick(image1, Qt::LeftButton, {}, QPoint(5, 5));
    GraphForm *graph = form.graphWindow().graphForm();
    ASSERT_NE(graph, nullptr);
    EXPECT_TRUE(graph->isVisible());
    EXPECT_EQ(graph->windowTitle(), QStringLiteral("Graph"));
    EXPECT_EQ(graph->scaleText(), form.showForm().scaleText());
    EXPECT_EQ(graph->reportTexts().clockText, "2024-05-03 14:07:09");
    EXPECT_EQ(form.dataForm().clockText(), QStringLiteral("2024-05-03 14:07:09"));
}

// A journal of its own in a temporary folder with two sessions, for the history.
class MainWindowHistory : public MainWindow
{
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(settingsFolder.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
        journalPath = folder.filePath(QStringLiteral("journal.db")).toStdString();
        Journal journal;
        ASSERT_TRUE(journal.open(journalPath));
        for (int session = 0; session < 2; ++session) {
            testing::SessionMaker maker(journal, 1774900000000 + session * 3600000);
            for (int i = 0; i < 10 + session; ++i)
                maker.add(1774900000000 + session * 3600000 + i * 500,
                          testing::voltageFrame(1000 * i));
            maker.end(1774900000000 + session * 3600000 + 10000);
            ids.push_back(maker.id());
        }
    }

    StartOptions historyStart(std::optional<std::string> history)
    {
        StartOptions options = offlineStart();
        options.journalPath = journalPath;
        options.history = std::move(history);
        return options;
    }

    QTemporaryDir folder;
    QTemporaryDir settingsFolder;
    std::string journalPath;
    std::vector<std::int64_t> ids;
};

TEST_F(MainWindowHistory, CtrlHAndTheContextMenuOpenTheHistoryOnTheNewestSession)
{
    MainForm form(historyStart(std::nullopt));
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.loaded(); }, 1000));
    EXPECT_EQ(form.historyWindow(), nullptr);
    // No room in the fixed layout for a button: the window's context menu has the entry.
    EXPECT_EQ(form.contextMenuPolicy(), Qt::ActionsContextMenu);
    ASSERT_TRUE(form.actions().contains(form.historyAction()));
    EXPECT_EQ(form.historyAction()->text(), QStringLiteral("&History\u2026"));
    EXPECT_EQ(form.historyAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));

    // A right click on the strip offers the entry.
    bool offered = false;
    QTimer::singleShot(100, &form, [&] {
        if (QWidget *menu = QApplication::activePopupWidget()) {
            offered = menu->actions().contains(form.historyAction());
            menu->close();
        }
    });
    QWidget &strip = form.connectForm();
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(600, 20),
                                 strip.mapToGlobal(QPoint(600, 20)));
    QApplication::sendEvent(&strip, &rightClick);
    EXPECT_TRUE(offered);

    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form.dataForm(), Qt::Key_H, Qt::ControlModifier);
    ASSERT_NE(form.historyWindow(), nullptr);
    EXPECT_TRUE(form.historyWindow()->isVisible());
    ASSERT_TRUE(
        waitUntil([&] { return form.historyWindow()->shownSession() == ids.back(); }, 5000));
    EXPECT_EQ(form.historyWindow()->sessionData()->readingCount(), 11);
    // The main window keeps its fixed layout.
    EXPECT_EQ(form.mdiArea().geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(form.frameGeometry().size(), QSize(950, 678));
    form.close();
    EXPECT_FALSE(form.historyWindow() && form.historyWindow()->isVisible());
}

TEST_F(MainWindowHistory, TheCommandLineOpensTheHistoryOnASessionOrSaysThereIsNone)
{
    for (const auto &[history, shown] :
         {std::pair{std::optional<std::string>(std::to_string(ids.front())), ids.front()},
          std::pair{std::optional<std::string>("last"), ids.back()}}) {
        MainForm form(historyStart(history));
        form.show();
        ASSERT_TRUE(waitUntil(
            [&] { return form.historyWindow() && form.historyWindow()->shownSession() == shown; },
            5000))
            << *history;
        form.close();
    }
    MainForm unknown(historyStart("99"));
    unknown.show();
    ASSERT_TRUE(waitUntil(
        [&] { return unknown.historyWindow() && unknown.historyWindow()->messageBox(); }, 5000));
    EXPECT_TRUE(
        unknown.historyWindow()->messageBox()->text().contains(QStringLiteral("no session 99")));
    unknown.close();
}

TEST_F(MainWindow, TheSizeSnapsBackAndMinimisingAndRestoringWork)
{
    MainForm form(offlineStart());
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.loaded(); }, 1000));

    // Dragging a border, larger and smaller.
    for (const QSize dragged : {QSize(1200, 900), QSize(400, 300), QSize(951, 678)}) {
        form.resize(dragged);
        QCoreApplication::processEvents();
        EXPECT_EQ(form.frameGeometry().size(), QSize(950, 678)) << dragged.width();
    }

    form.showMinimized();
    ASSERT_TRUE(waitUntil([&] { return form.isMinimized(); }, 1000));
    form.showNormal();
    ASSERT_TRUE(waitUntil([&] { return !form.isMinimized() && form.isVisible(); }, 1000));
    EXPECT_EQ(form.frameGeometry().size(), QSize(950, 678));
    EXPECT_TRUE(form.connectForm().isVisible());
    EXPECT_TRUE(form.showForm().isVisible());
}

TEST_F(MainWindow, ClosingWithAnEmptyLogEndsWithoutAQuestion)
{
    VirtualMeter meter(makeDcScenario(3), VirtualMeterOptions{});
    meter.start();
    StartOptions options = offlineStart();
    options.port = meter.devicePath();
    MainForm form(options);
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.serialControl().portOpen(); }, 2000));
    form.graphWindow().open();
    ASSERT_NE(form.graphWindow().graphForm(), nullptr);
    EXPECT_TRUE(form.graphWindow().graphForm()->isVisible());

    ModalDriver modals; // nothing queued: any box would count as unexpected
    form.close();
    EXPECT_EQ(form.shutdownOutcome(), ShutdownSequence::Outcome::NothingToSave);
    EXPECT_FALSE(form.serialControl().portOpen());
    EXPECT_FALSE(form.isVisible());
    // No window of the program is left.
    EXPECT_TRUE(waitUntil([&] { return form.graphWindow().graphForm() == nullptr; }, 1000));
    testing::runEventsFor(50);
    EXPECT_EQ(modals.unexpected(), 0);
    meter.stop();
}

// Notes whether the start-up look-up had run when `widget` was first painted;
// `swallow` keeps every paint from the filters installed before it, as if the
// window were never painted (started minimised).
class FirstPaintWatch : public QObject
{
public:
    FirstPaintWatch(QWidget &widget, const MainForm &form, bool swallow = false)
        : m_form(form), m_swallow(swallow)
    {
        widget.installEventFilter(this);
    }
    std::optional<bool> lookUpRunAtFirstPaint;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        if (!lookUpRunAtFirstPaint)
            lookUpRunAtFirstPaint = m_form.startUpLookUpRun();
        return m_swallow;
    }

private:
    const MainForm &m_form;
    bool m_swallow;
};

TEST_F(MainWindow, TheStartUpLookUpFollowsTheFirstPaintOrComesWithoutOne)
{
    {
        // The window shows first; the virtual meter starts after.
        MainForm form;
        FirstPaintWatch watch(form.connectForm(), form);
        form.show();
        ASSERT_TRUE(waitUntil([&] { return form.startUp().readingsSimulated(); }, 3000));
        ASSERT_TRUE(watch.lookUpRunAtFirstPaint.has_value());
        EXPECT_FALSE(*watch.lookUpRunAtFirstPaint);
        form.close();
    }
    {
        // A window whose paint never comes still looks, a little later.
        MainForm form;
        form.show(); // the load starts waiting for the paint
        FirstPaintWatch watch(form.connectForm(), form, true);
        ASSERT_TRUE(waitUntil([&] { return form.startUp().readingsSimulated(); }, 3000));
        form.close();
    }
    {
        // Closed before the look-up: no port is opened and no virtual meter started after.
        MainForm form;
        form.show();
        FirstPaintWatch watch(form.connectForm(), form, true);
        form.close();
        testing::runEventsFor(400);
        EXPECT_FALSE(form.startUpLookUpRun());
        EXPECT_EQ(form.startUp().virtualMeter(), nullptr);
        EXPECT_FALSE(form.serialControl().portOpen());
    }
}

TEST_F(MainWindow, TheVirtualMeterStopsWithTheProgram)
{
    MainForm form; // no bridge in the device tree: the virtual meter stands in
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.startUp().readingsSimulated(); }, 3000));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Ampertrace"));
    EXPECT_TRUE(form.stripNote().label()->isVisible());
    EXPECT_TRUE(form.stripNote().label()->text().startsWith(QStringLiteral("SIMULATED")));

    form.close();
    EXPECT_EQ(form.startUp().virtualMeter(), nullptr);
    EXPECT_FALSE(form.serialControl().portOpen());
}

} // namespace
} // namespace ampertrace
