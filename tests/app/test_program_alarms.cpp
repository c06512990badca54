// Limit alarms in the whole program, fed by meter frames on a pseudo-terminal
// through the program's own recording path: what the panel and the data grid
// show while an alarm waits, acknowledging by the button and by the key, the
// bell once per raise and muting it, what goes to the desktop's
// notifications and into the journal, and the Alarms window adding, editing
// and removing limits that are kept in the settings and apply at once.
#include "alarm/alarm_dialog.h"
#include "alarm/alarm_json.h"
#include "alarm/alarm_limit_dialog.h"
#include "alarm/alarm_notification.h"
#include "alarm/alarm_settings.h"
#include "alarm/alarm_view_look.h"
#include "app/main_form.h"
#include "app/program_alarms.h"
#include "datalog/data_form.h"
#include "datalog/key_toolbar.h"
#include "journal/journal.h"
#include "link/connect_form.h"
#include "panel/show_form.h"
#include "platform/grid/data_grid.h"
#include "platform/serial/qt_serial_control.h"
#include "simulator/pseudo_terminal.h"
#include "tests/support/event_wait.h"
#include "tests/support/frame_records.h"
#include "tests/support/journal_contents.h"
#include "tests/support/scripted_services.h"
#include "tests/support/session_bus.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ampertrace
{
namespace
{

using testing::waitUntil;

// The bell as a count of rings.
class CountedBell : public AlarmSound
{
public:
    void play() override { ++rings; }
    int rings = 0;
};

// The desktop's notifications as the texts of the raises they would tell.
class KeptNotes : public AlarmNotifier
{
public:
    void notify(const AlarmEvent &raised) override { texts.push_back(alarmEventText(raised)); }
    std::vector<std::string> texts;
};

// A reading on the 2.2000 V range, as the meter sends it.
MeterFrame volts(double v)
{
    return testing::voltageFrame(static_cast<int>(v * 10000 + 0.5), 0);
}

// Pixels of `area` of `widget`, as drawn, within a few steps of `colour`.
int pixelsNear(QWidget &widget, const QRect &area, QRgb colour)
{
    const QImage image = widget.grab(area).toImage();
    const QColor want = QColor::fromRgba(colour);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - want.red()) <= 16 && std::abs(c.green() - want.green()) <= 16 &&
                std::abs(c.blue() - want.blue()) <= 16)
                ++count;
        }
    return count;
}

// The program on a pseudo-terminal of the test's own, with settings, a
// journal, a bell and notifications of the test's own.
class AlarmsInProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    }

    // The limits in the settings, as the recorder's options write them.
    void keepLimits(const std::vector<const char *> &options)
    {
        std::vector<AlarmLimit> limits;
        for (const char *option : options) {
            std::string error;
            ASSERT_TRUE(addAlarmOption(option, limits, error)) << error;
        }
        QSettings settings = alarmSettings();
        writeAlarmLimits(settings, limits);
    }

    // `ownOutputs`: the test's bell and notifications, else the program's own.
    void startProgram(bool ownOutputs = true)
    {
        StartOptions start;
        start.port = line.devicePath();
        start.virtualMeter = false;
        start.journal = true;
        start.journalPath = journalPath();
        MainForm::Services services = scripted.services();
        if (ownOutputs) {
            services.alarmSound = &bell;
            services.alarmNotifier = &notes;
        }
        form = std::make_unique<MainForm>(start, services);
        form->show();
        // The link watch arms reception at its first quiet tick.
        ASSERT_TRUE(waitUntil([&] { return form->serialControl().rThreshold() == 14; }, 5000));
    }

    // One frame on the line, alone, and recorded.
    void send(const MeterFrame &frame)
    {
        const int before = form->state().log.recordCount();
        ASSERT_EQ(::write(line.controllerFd(), frame.data(), frame.size()),
                  static_cast<ssize_t>(frame.size()));
        ASSERT_TRUE(waitUntil([&] { return form->state().log.recordCount() == before + 1; }, 5000))
            << "reading " << before + 1 << " recorded";
    }

    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(&form->dataForm(), key, modifiers);
    }

    std::string journalPath() const
    {
        return folder.filePath(QStringLiteral("journal.db")).toStdString();
    }

    ShowForm &panel() const { return form->showForm(); }
    QLabel &readout() const { return *panel().findChild<QLabel *>(QStringLiteral("Label4")); }
    QLabel &alarmText() const { return *panel().findChild<QLabel *>(QStringLiteral("alarmText")); }
    QPushButton &acknowledgeButton() const
    {
        return *panel().findChild<QPushButton *>(QStringLiteral("alarmAcknowledge"));
    }
    GridModel &cells() const { return form->dataForm().grid().cells(); }
    // The grid's row of reading `number`: newest on top.
    int rowOf(int number) const { return form->state().log.recordCount() - number + 1; }

    QTemporaryDir folder;
    PseudoTerminal line;
    testing::ScriptedServices scripted;
    CountedBell bell;
    KeptNotes notes;
    std::unique_ptr<MainForm> form;
};

TEST_F(AlarmsInProgram, ThePanelShowsAWaitingAlarmInTextAndColourUntilItIsAcknowledged)
{
    keepLimits({"V<1"});
    startProgram();
    ASSERT_NE(&alarmText(), nullptr);

    const struct Step {
        const char *what;
        std::function<void()> act;
        const char *text; // none: no alarm text
        QRgb digits;      // 0: the display's own black
        QRgb box;         // the alarm text's colour that shows its state
        bool button;      // ACKNOWLEDGE shown
        int rings;
    } steps[] = {
        {"within its bound", [&] { send(volts(1.2)); }, nullptr, 0, 0, false, 0},
        {"below the low bound: raised", [&] { send(volts(0.9)); }, "LOW ALARM", kAlarmRed,
         kAlarmRed, true, 1},
        {"still below: rung once", [&] { send(volts(0.95)); }, "LOW ALARM", kAlarmRed, kAlarmRed,
         true, 1},
        {"acknowledged by the button, still below",
         [&] { QTest::mouseClick(&acknowledgeButton(), Qt::LeftButton); }, "LOW ALARM", kAlarmRed,
         kAlarmAcknowledged, false, 1},
        {"back within after its acknowledgement", [&] { send(volts(1.2)); }, nullptr, 0, 0, false,
         1},
        {"raised again", [&] { send(volts(0.8)); }, "LOW ALARM", kAlarmRed, kAlarmRed, true, 2},
        {"back within before its acknowledgement", [&] { send(volts(1.2)); }, "ALARM CLEARED",
         kAlarmClearedDigits, kAlarmCleared, true, 2},
        {"acknowledged by the key",
         [&] { pressKey(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier); }, nullptr, 0, 0,
         false, 2},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        if (step.text) {
            EXPECT_TRUE(alarmText().isVisible());
            EXPECT_EQ(alarmText().text().toStdString(), step.text);
            EXPECT_GT(pixelsNear(panel(), alarmText().geometry(), step.box), 20)
                << "the text's box in its state's colour";
        } else {
            EXPECT_FALSE(alarmText().isVisible());
        }
        const QRect digits = readout().geometry();
        if (step.digits) {
            EXPECT_GT(pixelsNear(panel(), digits, step.digits), 200) << "the digits' colour";
        } else {
            EXPECT_EQ(pixelsNear(panel(), digits, kAlarmRed), 0);
            EXPECT_EQ(pixelsNear(panel(), digits, kAlarmClearedDigits), 0);
            EXPECT_GT(pixelsNear(panel(), digits, 0xFF000000), 200) << "black digits";
        }
        EXPECT_EQ(acknowledgeButton().isVisible(), step.button);
        EXPECT_EQ(form->alarms().acknowledgeAction()->isEnabled(), step.button);
        EXPECT_EQ(bell.rings, step.rings);
    }

    // Each raise went to the desktop's notifications, with its text.
    EXPECT_EQ(notes.texts,
              (std::vector<std::string>{"V below 1.0000 V: 900.00 mV (reading 2), alarm raised",
                                        "V below 1.0000 V: 800.00 mV (reading 5), alarm raised"}));

    // Every change, both acknowledgements among them, is in the session's journal.
    form->close();
    const auto sessions = testing::journalSessions(journalPath());
    ASSERT_EQ(sessions.size(), 1u);
    Journal journal;
    ASSERT_TRUE(journal.open(journalPath(), Journal::OpenOptions{false}));
    std::vector<JournalEvent> events;
    ASSERT_TRUE(journal.events(sessions[0].id, events));
    std::vector<std::string> changes;
    for (const JournalEvent &event : events) {
        EXPECT_EQ(event.kind, kAlarmEventKind);
        const QJsonObject json =
            QJsonDocument::fromJson(QByteArray::fromStdString(event.detail)).object();
        changes.push_back(json.value(QStringLiteral("event")).toString().toStdString() + " " +
                          json.value(QStringLiteral("state")).toString().toStdString() + " " +
                          std::to_string(json.value(QStringLiteral("number")).toInt()));
    }
    EXPECT_EQ(changes, (std::vector<std::string>{
                           "raised active-unacknowledged 2",
                           "acknowledged active-acknowledged 3", // the newest reading's number
                           "cleared normal 4",
                           "raised active-unacknowledged 5",
                           "cleared cleared-unacknowledged 6",
                           "acknowledged normal 6",
                       }));
}

TEST_F(AlarmsInProgram, TheGridMarksTheRowsThatRaisedWaitingAlarmsAndMutingSilencesTheBellOnly)
{
    keepLimits({"V>1.5"});
    startProgram();
    send(volts(1.2));
    send(volts(1.6)); // reading 2 raises the alarm
    send(volts(1.7));

    const auto markedReadings = [&] {
        std::vector<int> marked;
        for (int number = form->state().log.recordCount(); number >= 1; --number)
            if (cells().rowMark(rowOf(number)))
                marked.push_back(number);
        return marked;
    };
    EXPECT_EQ(markedReadings(), std::vector<int>{2});
    const RowMark &mark = *cells().rowMark(rowOf(2));
    EXPECT_EQ(mark.background, QColor::fromRgba(kAlarmRowBackground));
    EXPECT_FALSE(mark.sign.isNull());
    EXPECT_EQ(mark.toolTip.toStdString(),
              "HIGH ALARM: V above 1.5000 V: 1.6000 V (reading 2), alarm raised");

    // As the user sees it: the row light red, the red sign before its number.
    DataGrid &grid = form->dataForm().grid();
    const auto rowArea = [&](int number, int column) {
        const int viewRow = rowOf(number) - 1;
        return QRect(grid.viewport()->mapTo(&grid, QPoint(grid.columnViewportPosition(column),
                                                          grid.rowViewportPosition(viewRow))),
                     QSize(grid.columnWidth(column), grid.rowHeight(viewRow)));
    };
    EXPECT_GT(pixelsNear(grid, rowArea(2, 2), kAlarmRowBackground), 100);
    EXPECT_EQ(pixelsNear(grid, rowArea(3, 2), kAlarmRowBackground), 0);
    EXPECT_GT(pixelsNear(grid, rowArea(2, 0), kAlarmRed), 10) << "the sign";
    EXPECT_EQ(pixelsNear(grid, rowArea(3, 0), kAlarmRed), 0);

    // Cleared but not acknowledged: still marked. Muted: raised again in
    // silence, yet told to the desktop and marked.
    send(volts(1.4));
    EXPECT_EQ(markedReadings(), std::vector<int>{2});
    form->alarms().muteAction()->trigger();
    EXPECT_TRUE(form->alarms().muteAction()->isChecked());
    send(volts(1.8)); // reading 5
    EXPECT_EQ(bell.rings, 1) << "muted for the session";
    EXPECT_EQ(notes.texts.size(), 2u) << "the desktop is told all the same";
    EXPECT_EQ(markedReadings(), (std::vector<int>{5, 2}));

    // Acknowledged: the marks go.
    QTest::mouseClick(&acknowledgeButton(), Qt::LeftButton);
    EXPECT_TRUE(markedReadings().empty());

    // A new log numbers from 1 again; a raise marks its own row.
    form->dataForm().toolbar().button(QStringLiteral("new"))->click();
    send(volts(1.2));
    send(volts(1.2));
    EXPECT_TRUE(markedReadings().empty()) << "acknowledged and still active: no mark";
    send(volts(1.4)); // back within: the acknowledged alarm ends
    send(volts(1.9)); // reading 4 of the new log
    EXPECT_EQ(markedReadings(), std::vector<int>{4});
    form->close();
}

// Whether the grid's sign is a triangle pointing up: wider at its foot.
bool pointsUp(const QIcon &sign)
{
    const QImage image = sign.pixmap(9, 9).toImage();
    const auto redIn = [&](int y) {
        int red = 0;
        for (int x = 0; x < image.width(); ++x)
            red += qAlpha(image.pixel(x, y)) > 128;
        return red;
    };
    return redIn(image.height() - 2) > redIn(1);
}

// -OL (the overload with the minus sign) lies beyond the low end: a low
// alarm on the panel and in the grid, and its texts say which overload.
TEST_F(AlarmsInProgram, ANegativeOverloadRaisesTheLowAlarmOnThePanelAndInTheGrid)
{
    keepLimits({"V<3.0", "V>100"});
    startProgram();
    send(testing::voltageFrame(12000, 1));               // 12.000 V
    send(testing::voltageOverloadFrame(12022, 1, true)); // -OL
    send(testing::voltageOverloadFrame(11719, 1, true)); // -OL
    EXPECT_EQ(alarmText().text().toStdString(), "LOW ALARM");
    EXPECT_EQ(alarmText().toolTip().toStdString(),
              "V < 3 V or V > 100 V: negative overload (reading 3), LOW ALARM, not acknowledged");
    ASSERT_TRUE(cells().rowMark(rowOf(2)));
    const RowMark &mark = *cells().rowMark(rowOf(2));
    EXPECT_EQ(mark.toolTip.toStdString(),
              "LOW ALARM: V below 3.0000 V: negative overload (reading 2), alarm raised");
    EXPECT_FALSE(pointsUp(mark.sign)) << "a low alarm's sign points down";
    EXPECT_EQ(notes.texts, std::vector<std::string>{
                               "V below 3.0000 V: negative overload (reading 2), alarm raised"});

    // The other overload: beyond the high end.
    send(testing::voltageFrame(12000, 1));
    send(testing::voltageOverloadFrame(23110, 1, false)); // reading 5: OL
    EXPECT_EQ(alarmText().text().toStdString(), "HIGH ALARM");
    ASSERT_TRUE(cells().rowMark(rowOf(5)));
    EXPECT_TRUE(pointsUp(cells().rowMark(rowOf(5))->sign));
    EXPECT_EQ(cells().rowMark(rowOf(5))->toolTip.toStdString(),
              "HIGH ALARM: V above 100.00 V: overload (reading 5), alarm raised");
    form->close();
}

TEST_F(AlarmsInProgram, TheAlarmsWindowChangesLimitsThatAreKeptAndApplyAtOnce)
{
    startProgram();
    ProgramAlarms &alarms = form->alarms();
    EXPECT_TRUE(alarms.monitor().empty());

    // The entries of the window's context menu, beside the history's.
    EXPECT_EQ(alarms.dialogAction()->text(), QStringLiteral("&Alarms\u2026"));
    EXPECT_EQ(alarms.dialogAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    EXPECT_EQ(alarms.acknowledgeAction()->shortcut(),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    EXPECT_TRUE(alarms.muteAction()->isCheckable());
    QList<QAction *> offered;
    QTimer::singleShot(100, form.get(), [&] {
        if (QWidget *menu = QApplication::activePopupWidget()) {
            offered = menu->actions();
            menu->close();
        }
    });
    QWidget &strip = form->connectForm();
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(600, 20),
                                 strip.mapToGlobal(QPoint(600, 20)));
    QApplication::sendEvent(&strip, &rightClick);
    EXPECT_EQ(offered, (QList<QAction *>{form->historyAction(), alarms.dialogAction(),
                                         alarms.acknowledgeAction(), alarms.muteAction()}));

    pressKey(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    AlarmsDialog *window = alarms.dialog();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Alarms"));
    auto &table = *window->findChild<QTableWidget *>(QStringLiteral("alarmTable"));
    EXPECT_EQ(table.rowCount(), 0);

    const auto editor = [&](const char *opener) -> AlarmLimitDialog & {
        window->findChild<QPushButton *>(QLatin1String(opener))->click();
        EXPECT_NE(window->editor(), nullptr);
        return *window->editor();
    };
    const auto ok = [&](AlarmLimitDialog &edited) {
        edited.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        QCoreApplication::processEvents();
    };
    const auto kept = [](const char *key) {
        return alarmSettings().value(QLatin1String(key)).toString().toStdString();
    };

    // Added with a prefix: kept, and the next reading below it raises the alarm.
    AlarmLimitDialog &added = editor("alarmAdd");
    auto *quantities = added.findChild<QComboBox *>(QStringLiteral("alarmQuantity"));
    quantities->setCurrentIndex(quantities->findData(QStringLiteral("V")));
    added.findChild<QLineEdit *>(QStringLiteral("alarmLow"))->setText(QStringLiteral("900 mV"));
    ok(added);
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.item(0, AlarmsDialog::LowColumn)->text(), QStringLiteral("900 mV"));
    EXPECT_EQ(kept("alarms/size"), "1");
    EXPECT_EQ(kept("alarms/1/quantity"), "V");
    EXPECT_EQ(kept("alarms/1/low"), "0.9");
    send(volts(0.85));
    EXPECT_EQ(alarmText().text(), QStringLiteral("LOW ALARM"));
    EXPECT_EQ(table.item(0, AlarmsDialog::StateColumn)->text(),
              QStringLiteral("LOW ALARM, not acknowledged"));
    EXPECT_TRUE(cells().rowMark(rowOf(1)));

    // Refused: the editor stays and says why; nothing changes.
    table.selectRow(0);
    AlarmLimitDialog &crossed = editor("alarmEdit");
    crossed.findChild<QLineEdit *>(QStringLiteral("alarmHigh"))->setText(QStringLiteral("0.5"));
    ok(crossed);
    ASSERT_NE(window->editor(), nullptr);
    EXPECT_TRUE(window->editor()
                    ->findChild<QLabel *>(QStringLiteral("alarmMessage"))
                    ->text()
                    .contains(QStringLiteral("is not below its high bound")));
    window->editor()->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(kept("alarms/1/low"), "0.9");
    EXPECT_FALSE(kept("alarms/1/high").size());

    // Edited: a changed limit starts again from normal, at once.
    table.selectRow(0);
    AlarmLimitDialog &edited = editor("alarmEdit");
    edited.findChild<QLineEdit *>(QStringLiteral("alarmLow"))->setText(QStringLiteral("0.8"));
    ok(edited);
    EXPECT_EQ(kept("alarms/1/low"), "0.8");
    EXPECT_FALSE(alarmText().isVisible());
    EXPECT_FALSE(cells().rowMark(rowOf(1))) << "that alarm waits no more";
    EXPECT_EQ(table.item(0, AlarmsDialog::StateColumn)->text(), QStringLiteral("normal"));
    send(volts(0.85));
    EXPECT_FALSE(alarmText().isVisible()) << "0.85 V is within the new limit";
    send(volts(0.75));
    EXPECT_EQ(alarmText().text(), QStringLiteral("LOW ALARM"));

    // Removed: gone from the settings, and the alarm with it.
    table.selectRow(0);
    window->findChild<QPushButton *>(QStringLiteral("alarmRemove"))->click();
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(kept("alarms/size"), "0");
    EXPECT_FALSE(alarmText().isVisible());
    EXPECT_FALSE(acknowledgeButton().isVisible());
    send(volts(0.5));
    EXPECT_FALSE(alarmText().isVisible());
    EXPECT_EQ(bell.rings, 2) << "one ring for each raise, none after the removal";

    // The window goes with the program.
    form->close();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(AlarmsInProgram, LimitsKeptInTheSettingsApplyFromTheStart)
{
    keepLimits({"V<0.5", "V>2", "A>200m"});
    startProgram();
    const AlarmMonitor &monitor = form->alarms().monitor();
    ASSERT_EQ(monitor.statuses().size(), 2u);
    EXPECT_EQ(limitText(monitor.statuses()[0].limit), "V < 500 mV or V > 2 V");
    EXPECT_EQ(limitText(monitor.statuses()[1].limit), "A > 200 mA");
    send(volts(0.4));
    EXPECT_EQ(alarmText().text(), QStringLiteral("LOW ALARM"));
    EXPECT_TRUE(alarmText().toolTip().contains(QStringLiteral("reading 1")))
        << alarmText().toolTip().toStdString();
    form->close();
}

TEST_F(AlarmsInProgram, TheProgramTellsTheNotificationServiceOnTheSessionBusOfARaise)
{
    testing::PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "no dbus-daemon to run a session bus (package dbus-daemon)";
    // This process's session bus, before anything in it connects to one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    testing::FakeNotificationService service(bus.address());
    ASSERT_TRUE(service.registered);
    keepLimits({"A>200m"});
    startProgram(false);
    send(testing::overloadFrame(functionCodeValue(FunctionCode::Milliampere), 1));
    ASSERT_TRUE(waitUntil([&] { return !service.calls.empty(); }, 5000));
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].summary.toStdString(), "HIGH ALARM: A > 200 mA");
    EXPECT_EQ(service.calls[0].body.toStdString(),
              "A above 200.00 mA: overload (reading 1), alarm raised");
    form->close();
}

} // namespace
} // namespace ampertrace
