// The history window as a user meets it on an offscreen display: the list of
// sessions, a session read in the background, the keys and the mouse that
// zoom and pan, the reading under the pointer, the quantities, typed value
// limits, a session that grows while it is shown, and failures in a box.
#include "history/history_window.h"
#include "history/local_time.h"
#include "journal/session_lock.h"
#include "tests/history/history_test_support.h"
#include "tests/support/event_wait.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace ampertrace
{
namespace
{

using testing::HistoryFolder;
using testing::SessionMaker;
using testing::voltsFrame;
using testing::waitUntil;

constexpr std::int64_t kStart = 1774900000000;

class HistoryWindowTest : public HistoryFolder
{
protected:
    void SetUp() override
    {
        HistoryFolder::SetUp();
        // The window keeps its size in settings of the test's own.
        ASSERT_TRUE(settingsFolder.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());
        ASSERT_TRUE(journal.open(journalPath()));
    }

    // `sized`: at 1200 x 700, else at the size the settings keep.
    std::unique_ptr<HistoryWindow> openWindow(std::int64_t session, bool sized = true)
    {
        RecordingJournal source;
        source.path = journalPath();
        auto window = std::make_unique<HistoryWindow>(source);
        if (sized)
            window->resize(1200, 700);
        window->show();
        window->openSession(session);
        EXPECT_TRUE(waitUntil([&] { return !window->isLoading(); }, 20000));
        EXPECT_TRUE(waitUntil(
            [&] {
                return window->findChild<QTreeWidget *>("sessionList")->topLevelItemCount() > 0;
            },
            5000));
        return window;
    }

    template <typename T> static T *child(const HistoryWindow &window, const char *name)
    {
        T *found = window.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QTemporaryDir settingsFolder;
    Journal journal;
};

// The pointer moved over `widget` with no button down.
void hover(QWidget &widget, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &move);
}

TEST_F(HistoryWindowTest, KeysZoomAndPanAroundTheViewAndHomeShowsTheWhole)
{
    const testing::GeneratedSession g = testing::generateSession(20000, kStart, 9000);
    const std::int64_t id = testing::writeGenerated(journal, g);
    const auto window = openWindow(id);
    ASSERT_EQ(window->shownSession(), id);
    HistoryChart &chart = window->chart();
    const ViewSpan whole = chart.view();
    EXPECT_EQ(whole, (ViewSpan{g.rows.front().utcMs, g.rows.back().utcMs}));
    EXPECT_EQ(child<QLabel>(*window, "spanLabel")->text().toStdString(),
              spanText(whole.fromMs, whole.toMs));
    chart.setFocus();
    const std::int64_t centre = whole.fromMs + whole.length() / 2;

    QTest::keyClick(&chart, Qt::Key_Plus);
    ViewSpan v = chart.view();
    EXPECT_NEAR(static_cast<double>(v.length()), static_cast<double>(whole.length()) / 2, 2);
    EXPECT_NEAR(static_cast<double>(v.fromMs + v.length() / 2), static_cast<double>(centre), 2);
    QTest::keyClick(&chart, Qt::Key_Right);
    const ViewSpan panned = chart.view();
    EXPECT_NEAR(static_cast<double>(panned.fromMs - v.fromMs), static_cast<double>(v.length()) / 4,
                2);
    EXPECT_EQ(panned.length(), v.length());
    QTest::keyClick(&chart, Qt::Key_Left);
    QTest::keyClick(&chart, Qt::Key_Left);
    EXPECT_NEAR(static_cast<double>(chart.view().fromMs - v.fromMs),
                -static_cast<double>(v.length()) / 4, 4);
    QTest::keyClick(&chart, Qt::Key_Minus);
    QTest::keyClick(&chart, Qt::Key_Minus);
    EXPECT_EQ(chart.view(), whole) << "never wider than the session";
    QTest::keyClick(&chart, Qt::Key_Up);
    QTest::keyClick(&chart, Qt::Key_Up);
    QTest::keyClick(&chart, Qt::Key_Left);
    EXPECT_NE(chart.view(), whole);
    QTest::keyClick(&chart, Qt::Key_Home);
    EXPECT_EQ(chart.view(), whole);
    // Zoomed far in, the span is written above the chart.
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(&chart, Qt::Key_Plus);
    v = chart.view();
    EXPECT_EQ(child<QLabel>(*window, "spanLabel")->text().toStdString(),
              spanText(v.fromMs, v.toMs));
}

TEST_F(HistoryWindowTest, TheMouseZoomsPansMarksASpanAndPointsAtReadings)
{
    const testing::GeneratedSession g = testing::generateSession(20000, kStart, 9000);
    const std::int64_t id = testing::writeGenerated(journal, g);
    const auto window = openWindow(id);
    HistoryChart &chart = window->chart();
    const ViewSpan whole = chart.view();
    QRect plot = chart.layout().lanes.front().plot;

    // The wheel zooms around the pointer: the moment under it stays there.
    const QPoint at(plot.left() + plot.width() / 3, plot.center().y());
    const std::int64_t under = timeOfX(plot, chart.scene(), at.x());
    QWheelEvent wheel(at, chart.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&chart, &wheel);
    EXPECT_NEAR(static_cast<double>(chart.view().length()),
                static_cast<double>(whole.length()) * 0.8, 2);
    EXPECT_NEAR(xOfTime(plot, chart.scene(), under), at.x(), 1.0);

    // A left drag marks a span to zoom into.
    plot = chart.layout().lanes.front().plot;
    const ViewSpan before = chart.view();
    const int x1 = plot.left() + 100;
    const int x2 = plot.left() + 400;
    const std::int64_t t1 = timeOfX(plot, chart.scene(), x1);
    const std::int64_t t2 = timeOfX(plot, chart.scene(), x2);
    QTest::mousePress(&chart, Qt::LeftButton, {}, QPoint(x1, plot.center().y()));
    QTest::mouseMove(&chart, QPoint(x1 + 150, plot.center().y()));
    QTest::mouseMove(&chart, QPoint(x2, plot.center().y()));
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, QPoint(x2, plot.center().y()));
    EXPECT_EQ(chart.view(), (ViewSpan{t1, t2})) << before.fromMs;
    EXPECT_FALSE(chart.markerA()) << "a drag places no marker";

    // A middle drag, or a drag with Shift, pans by the distance dragged.
    for (const auto &[button, modifiers] :
         {std::pair{Qt::MiddleButton, Qt::KeyboardModifiers()},
          std::pair{Qt::LeftButton, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        plot = chart.layout().lanes.front().plot;
        const ViewSpan start = chart.view();
        const double perPixel = static_cast<double>(start.length()) / plot.width();
        QTest::mousePress(&chart, button, modifiers, QPoint(plot.left() + 500, plot.center().y()));
        QTest::mouseMove(&chart, QPoint(plot.left() + 450, plot.center().y()));
        QTest::mouseMove(&chart, QPoint(plot.left() + 400, plot.center().y()));
        QTest::mouseRelease(&chart, button, modifiers,
                            QPoint(plot.left() + 400, plot.center().y()));
        EXPECT_NEAR(static_cast<double>(chart.view().fromMs - start.fromMs), 100 * perPixel,
                    perPixel);
        EXPECT_EQ(chart.view().length(), start.length());
    }

    // The pointer: the nearest reading's time to the millisecond, value and number.
    plot = chart.layout().lanes.front().plot;
    hover(chart, QPoint(plot.left() + 300, plot.center().y()));
    ASSERT_TRUE(chart.pointed());
    const Series &series = *window->shownSeries();
    const std::size_t i = chart.pointed()->index;
    const std::optional<std::size_t> nearest =
        series.nearest(timeOfX(plot, chart.scene(), plot.left() + 300));
    EXPECT_EQ(i, nearest);
    const QString readout = child<QLabel>(*window, "readoutLabel")->text();
    EXPECT_TRUE(readout.contains(
        QString::fromStdString(localDateTimeText(series.time(i), ClockPrecision::Milliseconds))))
        << readout.toStdString();
    EXPECT_TRUE(readout.contains(QStringLiteral("#%1").arg(series.number(i))));
    const std::string value = series.isOverload(i) ? "OL" : valueWithUnit(series.value(i), "V");
    EXPECT_TRUE(readout.contains(QString::fromStdString(value))) << readout.toStdString();

    // A double click shows the whole session.
    QTest::mouseDClick(&chart, Qt::LeftButton, {}, QPoint(plot.left() + 10, plot.center().y()));
    EXPECT_EQ(chart.view(), whole);
    EXPECT_FALSE(chart.markerA()) << "the double click's own click placed no marker";
}

TEST_F(HistoryWindowTest, TheSpikeShowsOnScreenAndTheListSaysWhatEachSessionIs)
{
    SessionInfo simulated = SessionMaker::defaultInfo();
    simulated.simulated = true;
    simulated.source = kProgramSource;
    simulated.port = "/dev/pts/7";
    {
        SessionMaker first(journal, kStart - 3600000, simulated);
        first.add(kStart - 3000000, voltsFrame(0.5));
        first.end(kStart - 2000000, SessionEnd::Cleared);
    }
    const testing::GeneratedSession g = testing::generateSession(20000, kStart, 9000);
    const std::int64_t id = testing::writeGenerated(journal, g);
    const auto window = openWindow(id);

    auto *list = child<QTreeWidget>(*window, "sessionList");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    const QTreeWidgetItem *newest = list->topLevelItem(0);
    const QTreeWidgetItem *older = list->topLevelItem(1);
    EXPECT_EQ(newest->text(0), QString::number(id));
    EXPECT_EQ(newest->text(3), QStringLiteral("20000"));
    EXPECT_EQ(newest->text(5), QStringLiteral("real"));
    EXPECT_EQ(newest->text(6), QStringLiteral("recorder"));
    EXPECT_EQ(newest->text(7), QStringLiteral("clean"));
    EXPECT_EQ(older->text(4), QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(older->text(5), QStringLiteral("SIMULATED"));
    EXPECT_EQ(older->text(6), QStringLiteral("program"));
    EXPECT_EQ(older->text(7), QStringLiteral("cleared"));
    EXPECT_EQ(older->text(2), QStringLiteral("10 min 00 s"));
    EXPECT_EQ(list->currentItem(), newest);

    // On screen: the spike's column reaches the spike's row.
    HistoryChart &chart = window->chart();
    const QImage shot = chart.grab().toImage();
    const LanePlot &lane = chart.layout().lanes.front();
    const int x =
        lane.plot.left() + static_cast<int>(columnOf(g.rows[g.spikeAt].utcMs, chart.scene().fromMs,
                                                     chart.scene().toMs, lane.plot.width()));
    const int y = static_cast<int>(
        std::lround(valueToY(g.spikeVolts, lane.axis.range, lane.plot.top(), lane.plot.bottom())));
    EXPECT_EQ(QColor(shot.pixel(x, y)), ChartColours::line());
    EXPECT_LT(y, lane.plot.top() + lane.plot.height() / 10);

    // Picking the older session in the list shows it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->topLevelItem(1)).center());
    ASSERT_TRUE(
        waitUntil([&] { return window->shownSession() != id && !window->isLoading(); }, 5000));
    EXPECT_EQ(window->sessionData()->readingCount(), 1);
}

TEST_F(HistoryWindowTest, QuantitiesAreOfferedWithTheirCountsAndLimitsCanBeTyped)
{
    SessionMaker maker(journal, kStart);
    std::int64_t t = kStart;
    for (int i = 0; i < 30; ++i)
        maker.add(t += 500, testing::meterFrame(FunctionCode::Resistance, 1, 10000 + i));
    for (int i = 0; i < 50; ++i)
        maker.add(t += 500, i % 2 ? voltsFrame(1.5) : voltsFrame(0.15, true));
    maker.end(t + 500);
    const auto window = openWindow(maker.id());

    auto *quantities = child<QComboBox>(*window, "quantityBox");
    ASSERT_EQ(quantities->count(), 2);
    EXPECT_EQ(quantities->itemText(0), QStringLiteral("\u03A9 (30 readings)"));
    EXPECT_EQ(quantities->itemText(1), QStringLiteral("V (50 readings)"));
    EXPECT_EQ(quantities->currentIndex(), 1) << "the quantity with most readings first";
    EXPECT_EQ(window->shownSeries()->quantity(), "V");
    HistoryChart &chart = window->chart();
    // 150 mV and 1.5 V on one axis in volts.
    EXPECT_EQ(chart.layout().lanes.front().axis.unit, "V");

    auto *low = child<QLineEdit>(*window, "lowLimit");
    auto *high = child<QLineEdit>(*window, "highLimit");
    low->setText(QStringLiteral("100 mV"));
    high->setText(QStringLiteral("2"));
    emit high->editingFinished();
    ASSERT_TRUE(chart.scene().lanes.front().limits);
    EXPECT_DOUBLE_EQ(chart.scene().lanes.front().limits->low, 0.1);
    EXPECT_DOUBLE_EQ(chart.scene().lanes.front().limits->high, 2.0);
    EXPECT_DOUBLE_EQ(chart.layout().lanes.front().axis.range.low, 0.1);
    QTest::mouseClick(child<QPushButton>(*window, "fitButton"), Qt::LeftButton);
    EXPECT_FALSE(chart.scene().lanes.front().limits);
    EXPECT_TRUE(low->text().isEmpty());

    quantities->setCurrentIndex(0);
    emit quantities->activated(0);
    EXPECT_EQ(window->shownSeries()->quantity(), "\u03A9");
    EXPECT_EQ(chart.layout().lanes.front().axis.unit, "k\u03A9");
}

TEST_F(HistoryWindowTest, ASessionBeingRecordedGrowsInPlaceAndTheViewFollowsIt)
{
    SessionMaker maker(journal, kStart);
    std::int64_t t = utcNowMs() - 600000;
    for (int i = 0; i < 1000; ++i)
        maker.add(t += 500, voltsFrame(0.001 * (i % 500)));
    maker.commit();
    // A recorder holds the session's lock while it records.
    SessionLock recorder;
    ASSERT_TRUE(recorder.take(journalPath(), maker.id()));
    const auto window = openWindow(maker.id());
    ASSERT_TRUE(window->isLive());
    auto *list = child<QTreeWidget>(*window, "sessionList");
    EXPECT_EQ(list->topLevelItem(0)->text(7), QStringLiteral("LIVE"));
    HistoryChart &chart = window->chart();

    // The whole session in view: it stays whole as it grows.
    for (int i = 0; i < 20; ++i)
        maker.add(t += 500, voltsFrame(0.9));
    maker.commit();
    ASSERT_TRUE(waitUntil([&] { return window->sessionData()->readingCount() == 1020; }, 2000));
    EXPECT_EQ(chart.view(), (ViewSpan{window->sessionData()->firstMs(), t}));
    EXPECT_EQ(child<QComboBox>(*window, "quantityBox")->itemText(0),
              QStringLiteral("V (1020 readings)"));

    // Zoomed in at the newest reading: the view moves along with it.
    chart.setView({t - 30000, t});
    const std::int64_t length = chart.view().length();
    for (int i = 0; i < 10; ++i)
        maker.add(t += 500, voltsFrame(0.2));
    maker.event(t + 100, kPortLostEvent, "unplugged");
    maker.event(t + 900, kPortBackEvent);
    t += 1000;
    maker.add(t += 500, voltsFrame(0.3));
    maker.commit();
    ASSERT_TRUE(waitUntil([&] { return window->sessionData()->readingCount() == 1031; }, 2000));
    EXPECT_EQ(chart.view(), (ViewSpan{t - length, t}));
    EXPECT_EQ(window->sessionData()->gaps().size(), 1u);
    // The new readings are drawn: the last one is in the last lane's trace.
    EXPECT_EQ(chart.layout().lanes.front().trace.last, 1031u);

    // Elsewhere in the session, the view stays put.
    chart.setView({t - 200000, t - 100000});
    maker.add(t += 500, voltsFrame(0.3));
    maker.commit();
    ASSERT_TRUE(waitUntil([&] { return window->sessionData()->readingCount() == 1032; }, 2000));
    EXPECT_EQ(chart.view(), (ViewSpan{t - 500 - 200000, t - 500 - 100000}));

    // It ends: no more refreshes, and the list says how it ended.
    maker.end(t + 500);
    recorder.release(true);
    ASSERT_TRUE(waitUntil([&] { return !window->isLive(); }, 2000));
    ASSERT_TRUE(
        waitUntil([&] { return list->topLevelItem(0)->text(7) == QStringLiteral("clean"); }, 3000));
}

TEST_F(HistoryWindowTest, AnUnknownSessionOrAnUnreadableJournalIsToldInABox)
{
    SessionMaker maker(journal, kStart);
    maker.add(kStart + 500, voltsFrame(1));
    maker.end(kStart + 1000);
    const auto window = openWindow(maker.id() + 41);
    ASSERT_NE(window->messageBox(), nullptr);
    EXPECT_TRUE(window->messageBox()->isVisible());
    EXPECT_TRUE(window->messageBox()->text().contains(
        QStringLiteral("There is no session %1").arg(maker.id() + 41)));
    EXPECT_FALSE(window->shownSession());
    window->messageBox()->close();

    const std::filesystem::path garbage = m_folder / "garbage.db";
    testing::writeFile(garbage, std::string(8192, 'x'));
    RecordingJournal source;
    source.path = garbage;
    HistoryWindow broken(source);
    broken.show();
    broken.openSession(1);
    ASSERT_TRUE(waitUntil([&] { return !broken.isLoading(); }, 5000));
    ASSERT_NE(broken.messageBox(), nullptr);
    EXPECT_TRUE(
        broken.messageBox()->text().startsWith(QStringLiteral("The journal cannot be read")))
        << broken.messageBox()->text().toStdString();
}

TEST_F(HistoryWindowTest, TheWindowResizesMaximisesAndKeepsItsSize)
{
    SessionMaker maker(journal, kStart);
    maker.add(kStart + 500, voltsFrame(1));
    maker.end(kStart + 1000);
    {
        const auto window = openWindow(maker.id());
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        window->resize(900, 560);
        window->close();
    }
    const auto again = openWindow(maker.id(), false);
    EXPECT_EQ(again->size(), QSize(900, 560));
    again->showMaximized();
    EXPECT_TRUE(waitUntil([&] { return again->isMaximized(); }, 2000));
}

} // namespace
} // namespace ampertrace
