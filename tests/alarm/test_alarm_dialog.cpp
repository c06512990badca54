// The Alarms window on its own: limits typed with any prefix are taken,
// those that cannot be used are refused with a message and the editor stays
// open, keys add, edit and remove, and the window keeps its size.
#include "alarm/alarm_dialog.h"
#include "alarm/alarm_limit_dialog.h"
#include "alarm/alarm_monitor.h"
#include "alarm/alarm_settings.h"
#include "tests/support/event_wait.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace ampertrace
{
namespace
{

// An Alarms window whose changes go into a monitor, as in the program, with
// settings of the test's own.
class AlarmsWindow : public ::testing::Test
{
protected:
    // Both settings formats point at the temporary folder, so the dialog's stored limits and
    // window geometry stay apart from the user's own settings.
    void SetUp() override
    {
        ASSERT_TRUE(settingsFolder.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());
        // Each accepted change is counted, handed to the monitor and shown again from it, so the
        // table the tests read always reflects the monitor after the edit.
        window = std::make_unique<AlarmsDialog>([this](const std::vector<AlarmLimit> &limits) {
            ++changes;
            monitor.setLimits(limits);
            window->showAlarms(monitor);
        });
        // The table is filled once before any change, so it starts from the monitor's current
        // limits.
        window->showAlarms(monitor);
        window->show();
        // The key clicks and window activation in the tests need a window that is mapped and
        // exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // The open editor active, as a desktop makes a new dialog.
    bool editorActive()
    {
        AlarmLimitDialog *editor = window->editor();
        if (!editor)
            return false;
        // Activation is requested explicitly and then awaited for up to 5 s, because the window
        // manager may grant it later than the call returns.
        editor->activateWindow();
        return testing::waitUntil([&] { return QApplication::activeWindow() == editor; }, 5000);
    }

    // The window active again (an editor had it) and the list with the keyboard's focus.
    void focusTable()
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Focus is set only after the window is active, so the key clicks that follow reach the
        // table's own key handling.
        table().setFocus();
    }

    // Widgets are found by object name; the dialog must keep these names for the tests to reach
    // them.
    QTableWidget &table() const { return *window->findChild<QTableWidget *>("alarmTable"); }
    QPushButton &button(const char *name) const
    {
        return *window->findChild<QPushButton *>(QLatin1String(name));
    }
    QString cell(int row, int column) const { return table().item(row, column)->text(); }

    // Fills the open editor and presses OK; the editor, if it stays open.
    AlarmLimitDialog *fillEditor(const char *quantity, const char *low, const char *high,
                                 double deadband = 1)
    {
        AlarmLimitDialog *editor = window->editor();
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return nullptr;
        EXPECT_TRUE(editor->isVisible());
        auto *quantities = editor->findChild<QComboBox *>("alarmQuantity");
        // The quantity is chosen by its item data, not by the text shown in the box.
        quantities->setCurrentIndex(quantities->findData(QString::fromUtf8(quantity)));
        editor->findChild<QLineEdit *>("alarmLow")->setText(QString::fromUtf8(low));
        editor->findChild<QLineEdit *>("alarmHigh")->setText(QString::fromUtf8(high));
        editor->findChild<QDoubleSpinBox *>("alarmDeadband")->setValue(deadband);
        editor->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        // Lets the events from the OK click be handled before the editor's state is read.
        QCoreApplication::processEvents();
        // Null when the editor has closed or is hidden, which the tests take to mean the limit was
        // accepted.
        return window->editor() && window->editor()->isVisible() ? window->editor() : nullptr;
    }

    QTemporaryDir settingsFolder;
    AlarmMonitor monitor;
    int changes = 0;
    std::unique_ptr<AlarmsDialog> window;
};

TEST_F(AlarmsWindow, BoundsTypedWithAnyPrefixAreTaken)
{
    // Each row gives what is typed, the bound expected in base units (none for an empty field) and
    // the text the table shows; for example, "200 mA" is taken as 0.2 and shown as 200 mA, and
    // "4.7u" for F becomes 4.7e-6, shown with the micro sign.
    const struct {
        const char *quantity, *low, *high;
        std::optional<double> wantLow, wantHigh;
        const char *shownLow, *shownHigh;
    } typed[] = {
        {"V", "4.5 V", "", 4.5, {}, "4.5 V", "none"},
        {"A", "", "200 mA", {}, 0.2, "none", "200 mA"},
        {"\u03A9", "", "10 k\u03A9", {}, 10e3, "none", "10 k\u03A9"},
        {"Hz", "49.5", "50.5 Hz", 49.5, 50.5, "49.5 Hz", "50.5 Hz"},
        {"F", "", "4.7u", {}, 4.7e-6, "none", "4.7 \u00B5F"},
        {"\u00B0C", "", "85", {}, 85.0, "none", "85 \u00B0C"},
    };
    int row = 0;
    for (const auto &t : typed) {
        SCOPED_TRACE(t.quantity);
        button("alarmAdd").click();
        EXPECT_EQ(fillEditor(t.quantity, t.low, t.high), nullptr) << "taken: the editor closes";
        ASSERT_EQ(table().rowCount(), row + 1);
        // The newest limit is the last status the monitor holds.
        const AlarmLimit &limit = monitor.statuses().back().limit;
        EXPECT_EQ(limit.quantity, t.quantity);
        ASSERT_EQ(limit.low.has_value(), t.wantLow.has_value());
        if (t.wantLow) {
            EXPECT_DOUBLE_EQ(*limit.low, *t.wantLow);
        }
        ASSERT_EQ(limit.high.has_value(), t.wantHigh.has_value());
        if (t.wantHigh) {
            EXPECT_DOUBLE_EQ(*limit.high, *t.wantHigh);
        }
        EXPECT_EQ(cell(row, AlarmsDialog::QuantityColumn), QString::fromUtf8(t.quantity));
        EXPECT_EQ(cell(row, AlarmsDialog::LowColumn), QString::fromUtf8(t.shownLow));
        EXPECT_EQ(cell(row, AlarmsDialog::HighColumn), QString::fromUtf8(t.shownHigh));
        EXPECT_EQ(cell(row, AlarmsDialog::DeadbandColumn), QStringLiteral("1 %"));
        EXPECT_EQ(cell(row, AlarmsDialog::StateColumn), QStringLiteral("normal"));
        ++row;
    }
    // Each accepted limit calls the change callback exactly once.
    EXPECT_EQ(changes, row);
}

TEST_F(AlarmsWindow, LimitsThatCannotBeUsedAreRefusedWithAMessageAndTheEditorStays)
{
    button("alarmAdd").click();
    // A V limit is added first, so the last refused case can run into the rule of one limit per
    // quantity.
    ASSERT_EQ(fillEditor("V", "3", ""), nullptr);
    ASSERT_EQ(changes, 1);

    // Each case also names the field that should hold the focus after the refusal; for example, a
    // low bound that is not below the high one puts the focus in the low field.
    const struct {
        const char *quantity, *low, *high;
        double deadband;
        const char *message;
        const char *focused;
    } refused[] = {
        {"A", "abc", "", 1,
         "\u201Cabc\u201D is not a value in A. Type a number, with a prefix and the unit if "
         "you like: 4.5 V, 200 mA, 10 k\u03A9, 10k.",
         "alarmLow"},
        {"A", "", "3 V", 1, "\u201C3 V\u201D is not a value in A.", "alarmHigh"},
        {"A", "5 A", "400 mA", 1,
         "The low bound of A (5.0000 A) is not below its high bound (400.00 mA).", "alarmLow"},
        {"A", "1", "1", 1, "is not below its high bound", "alarmLow"},
        {"A", "", "", 1, "A limit of A needs a low or a high bound.", "alarmLow"},
        {"V", "", "4", 1, "V has a limit already: edit that one.", "alarmQuantity"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(std::string(r.low) + " / " + r.high);
        button("alarmAdd").click();
        AlarmLimitDialog *editor = fillEditor(r.quantity, r.low, r.high, r.deadband);
        ASSERT_NE(editor, nullptr) << "refused: the editor stays open";
        const auto *message = editor->findChild<QLabel *>("alarmMessage");
        EXPECT_TRUE(message->isVisible());
        // Matched as a substring, so a case can give just the part of the message that matters.
        EXPECT_TRUE(message->text().contains(QString::fromUtf8(r.message)))
            << message->text().toStdString();
        EXPECT_EQ(editor->focusWidget(), editor->findChild<QWidget *>(r.focused));
        // The refused editor is dismissed before the next case opens a new one.
        editor->reject();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(changes, 1) << "nothing refused went out";
    EXPECT_EQ(table().rowCount(), 1);
}

TEST_F(AlarmsWindow, KeysAddEditAndRemoveAndAnUntouchedBoundKeepsItsExactValue)
{
    // The bound has more digits than the table shows (0.123456789 V is shown as 123.46 mV), which
    // checks that accepting without an edit keeps the stored value and not the rounded text.
    AlarmLimit exact{"V", 0.123456789, {}};
    monitor.setLimits({exact});
    window->showAlarms(monitor);
    EXPECT_EQ(cell(0, AlarmsDialog::LowColumn), QStringLiteral("123.46 mV"));

    // Enter on the row edits it; OK without a change keeps the exact bound.
    focusTable();
    table().setCurrentCell(0, 0);
    QTest::keyClick(&table(), Qt::Key_Return);
    ASSERT_NE(window->editor(), nullptr);
    ASSERT_TRUE(editorActive()) << "the keys go to the editor";
    EXPECT_EQ(window->editor()->findChild<QLineEdit *>("alarmLow")->text(),
              QStringLiteral("123.46 mV"));
    EXPECT_EQ(window->editor()->windowTitle(), QStringLiteral("Limit of V"));
    // Return in the editor acts as its OK button.
    QTest::keyClick(window->editor(), Qt::Key_Return); // the editor's OK
    QCoreApplication::processEvents();
    EXPECT_EQ(window->editor(), nullptr);
    EXPECT_EQ(monitor.statuses().front().limit, exact);

    // F2 edits too: a new high bound, typed.
    focusTable();
    QTest::keyClick(&table(), Qt::Key_F2);
    ASSERT_NE(window->editor(), nullptr);
    ASSERT_TRUE(editorActive());
    auto *high = window->editor()->findChild<QLineEdit *>("alarmHigh");
    high->setFocus();
    QTest::keyClicks(high, QStringLiteral("2.5 V"));
    // Return in the high field accepts the editor; only the high bound changes, and the low bound
    // must still equal the exact value.
    QTest::keyClick(high, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(monitor.statuses().front().limit.high, 2.5);
    EXPECT_EQ(monitor.statuses().front().limit.low, exact.low);

    // Insert adds; Escape leaves the editor without a change.
    focusTable();
    QTest::keyClick(&table(), Qt::Key_Insert);
    ASSERT_NE(window->editor(), nullptr);
    ASSERT_TRUE(editorActive());
    EXPECT_EQ(window->editor()->windowTitle(), QStringLiteral("New limit"));
    // V already has a limit, so the new editor starts on the first quantity without one, here A.
    EXPECT_EQ(window->editor()->findChild<QComboBox *>("alarmQuantity")->currentData().toString(),
              QStringLiteral("A"))
        << "the first quantity without a limit";
    QTest::keyClick(window->editor(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    // Escape closed the editor without a change, so the monitor still holds only the one limit.
    EXPECT_EQ(monitor.statuses().size(), 1u);

    // Delete removes the selected limit.
    focusTable();
    QTest::keyClick(&table(), Qt::Key_Delete);
    EXPECT_TRUE(monitor.empty());
    EXPECT_EQ(table().rowCount(), 0);
    // With no row left, the edit and remove buttons are expected to be disabled.
    EXPECT_FALSE(button("alarmEdit").isEnabled());
    EXPECT_FALSE(button("alarmRemove").isEnabled());
}

TEST_F(AlarmsWindow, TheWindowKeepsItsSize)
{
    // Closing the window stores its size, and a new dialog with a callback that does nothing must
    // come up at that size, read back from the test's settings folder.
    window->resize(733, 411);
    window->close();
    AlarmsDialog again([](const std::vector<AlarmLimit> &) {});
    EXPECT_EQ(again.size(), QSize(733, 411));
    EXPECT_FALSE(alarmSettings().value(QStringLiteral("alarmsWindow/geometry")).isNull());
}

} // namespace
} // namespace ampertrace
