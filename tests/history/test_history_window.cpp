// The history window as a user meets it on an offscreen display: the list of
// sessions, a session read in the background, the keys and the mouse that
// zoom and pan, the reading under the pointer, the quantities, typed value
// limits, a session that grows while it is shown, alarms as marks on the time
// axis and in the list of events, and failures in a box.
#include "alarm/alarm_json.h"
#include "history/history_window.h"
#include "history/local_time.h"
#include "history/statistics.h"
#include "history/time_axis.h"
#include "journal/session_lock.h"
#include "tests/history/history_test_support.h"
#include "tests/support/alarm_recording.h"
#include "tests/support/event_wait.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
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

// The markers' letters where the layout puts them: a tag of the markers'
// colour at the top of the first lane beside each line, its letter in white;
// the earlier marker's on the left of its line, the later one's on the right.
void expectMarkerTags(const QImage &image, const ChartLayout &layout, const ChartScene &scene,
                      const char *where)
{
    SCOPED_TRACE(where);
    ASSERT_TRUE(scene.markerA && scene.markerB);
    ASSERT_EQ(layout.markerTags.size(), 2u);
    const QRect &plot = layout.lanes.front().plot;
    for (const MarkerTag &tag : layout.markerTags) {
        const std::int64_t at = tag.letter == 'A' ? *scene.markerA : *scene.markerB;
        const int x = static_cast<int>(std::lround(xOfTime(plot, scene, at)));
        const bool earlier = at == std::min(*scene.markerA, *scene.markerB);
        EXPECT_EQ(earlier ? tag.rect.right() < x : tag.rect.left() > x, true) << tag.letter;
        EXPECT_EQ(tag.rect.top(), plot.top() + 1);
        int white = 0;
        int marker = 0;
        for (int yy = tag.rect.top(); yy <= tag.rect.bottom(); ++yy)
            for (int xx = tag.rect.left(); xx <= tag.rect.right(); ++xx) {
                const QColor c(image.pixel(xx, yy));
                white += c.lightness() > 200 ? 1 : 0;
                marker += c == ChartColours::markers() ? 1 : 0;
            }
        const int area = tag.rect.width() * tag.rect.height();
        EXPECT_GT(marker, area / 2) << tag.letter;
        EXPECT_GT(white, 6) << tag.letter << ": its letter";
    }
    // "A" and "B" differ: their white pixels do too.
    const auto letterPixels = [&](const QRect &r) {
        std::vector<bool> bits;
        for (int yy = r.top(); yy <= r.bottom(); ++yy)
            for (int xx = r.left(); xx <= r.right(); ++xx)
                bits.push_back(QColor(image.pixel(xx, yy)).lightness() > 200);
        return bits;
    };
    EXPECT_NE(letterPixels(layout.markerTags[0].rect), letterPixels(layout.markerTags[1].rect));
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
    // Two lines a row: start and duration, readings and how it ended, port
    // and what the readings are with what recorded them.
    EXPECT_EQ(newest->text(SessionList::SessionColumn).toStdString(), std::to_string(id));
    EXPECT_EQ(newest->text(SessionList::ReadingsColumn).toStdString(), "20000\nclean");
    EXPECT_EQ(newest->text(SessionList::PortColumn).section(u'\n', 1).toStdString(),
              "real, recorder");
    EXPECT_EQ(older->text(SessionList::PortColumn).toStdString(), "/dev/pts/7\nSIMULATED, program");
    EXPECT_EQ(older->text(SessionList::ReadingsColumn).toStdString(), "1\ncleared");
    EXPECT_EQ(older->text(SessionList::StartColumn).toStdString(),
              localDateTimeText(kStart - 3600000, ClockPrecision::Seconds) + "\n10 min 00 s");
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
    // (In its first column: the row as a whole reaches beyond the narrow list.)
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(10, list->visualItemRect(list->topLevelItem(1)).center().y()));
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
    // The quantity with most readings first, shown.
    EXPECT_EQ(quantities->itemText(0).toStdString(), "V (50 readings)");
    EXPECT_EQ(quantities->itemText(1).toStdString(), "\u03A9 (30 readings)");
    EXPECT_EQ(quantities->currentIndex(), 0);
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

    quantities->setCurrentIndex(1);
    emit quantities->activated(1);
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
    const auto readingsCell = [&] {
        return list->topLevelItem(0)->text(SessionList::ReadingsColumn).toStdString();
    };
    EXPECT_EQ(readingsCell(), "1000\nLIVE");
    HistoryChart &chart = window->chart();

    // The whole session in view: it stays whole as it grows.
    for (int i = 0; i < 20; ++i)
        maker.add(t += 500, voltsFrame(0.9));
    maker.commit();
    ASSERT_TRUE(waitUntil([&] { return window->sessionData()->readingCount() == 1020; }, 2000));
    EXPECT_EQ(chart.view(), (ViewSpan{window->sessionData()->firstMs(), t}));
    EXPECT_EQ(child<QComboBox>(*window, "quantityBox")->itemText(0),
              QStringLiteral("V (1020 readings)"));
    // Its row in the list grows with it, without F5.
    EXPECT_EQ(readingsCell(), "1020\nLIVE");
    EXPECT_EQ(list->topLevelItem(0)->text(SessionList::StartColumn).section(u'\n', 1).toStdString(),
              durationText(t - kStart));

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
    ASSERT_TRUE(waitUntil([&] { return readingsCell() == "1032\nclean"; }, 3000));
}

TEST_F(HistoryWindowTest, TheRowOfAnotherRecordersSessionGrowsInTheListToo)
{
    SessionMaker shown(journal, kStart);
    for (int i = 1; i <= 10; ++i)
        shown.add(kStart + i * 500, voltsFrame(1.0));
    shown.end(kStart + 6000);
    // A second meter's recorder writes the same journal meanwhile.
    const std::int64_t started = utcNowMs() - 60000;
    SessionMaker other(journal, started);
    std::int64_t t = started;
    for (int i = 0; i < 100; ++i)
        other.add(t += 500, voltsFrame(0.5));
    other.commit();
    SessionLock recorder;
    ASSERT_TRUE(recorder.take(journalPath(), other.id()));
    const auto window = openWindow(shown.id());
    auto *list = child<SessionList>(*window, "sessionList");
    const auto cell = [&](int column) {
        const QTreeWidgetItem *row = list->itemOf(other.id());
        return row ? row->text(column).toStdString() : std::string("no row");
    };
    EXPECT_EQ(cell(SessionList::ReadingsColumn), "100\nLIVE");
    list->setCurrentItem(list->itemOf(shown.id()));

    for (int i = 0; i < 50; ++i)
        other.add(t += 500, voltsFrame(0.5));
    other.commit();
    EXPECT_TRUE(waitUntil([&] { return cell(SessionList::ReadingsColumn) == "150\nLIVE"; }, 5000))
        << cell(SessionList::ReadingsColumn);
    EXPECT_EQ(cell(SessionList::StartColumn), localDateTimeText(started, ClockPrecision::Seconds) +
                                                  "\n" + durationText(t - started));
    // The list was brought up to date in place: the pick stays.
    EXPECT_EQ(SessionList::sessionOf(list->currentItem()), shown.id());
    other.end(t + 500);
    recorder.release(true);
    EXPECT_TRUE(waitUntil([&] { return cell(SessionList::ReadingsColumn) == "150\nclean"; }, 5000))
        << cell(SessionList::ReadingsColumn);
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

TEST_F(HistoryWindowTest, MarkersBoundTheStatisticsWhichEqualTheLevelsFigures)
{
    const testing::ScopedTimeZone zone("UTC"); // the session within one day
    const testing::GeneratedSession g = testing::generateSession(20000, kStart, 9000);
    const std::int64_t id = testing::writeGenerated(journal, g);
    const auto window = openWindow(id);
    HistoryChart &chart = window->chart();
    const QRect plot = chart.layout().lanes.front().plot;
    auto *spanText = child<QLabel>(*window, "statisticsSpan");
    auto *table = child<QTableWidget>(*window, "statisticsTable");

    // Without markers: the view.
    EXPECT_TRUE(spanText->text().startsWith(QStringLiteral("In view: ")));
    ASSERT_EQ(window->statistics().size(), 1u);
    const Series &volts = *window->shownSeries();
    const SpanStatistics whole = statisticsOf(volts, 0, volts.size());
    EXPECT_EQ(window->statistics().front().figures.count, whole.count);
    // A lane's figures down its column.
    EXPECT_EQ(table->item(StatisticsTable::ReadingsRow, 0)->text(), QString::number(whole.count));
    EXPECT_EQ(table->item(StatisticsTable::OverloadsRow, 0)->text(),
              QString::number(whole.overloads));

    // Two clicks place A and B; the span between them is shaded and counted.
    const int y = plot.center().y();
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(plot.left() + 200, y));
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(plot.left() + 600, y));
    ASSERT_TRUE(chart.markerA() && chart.markerB());
    const std::int64_t a = timeOfX(plot, chart.scene(), plot.left() + 200);
    const std::int64_t b = timeOfX(plot, chart.scene(), plot.left() + 600);
    EXPECT_EQ(*chart.markerA(), a);
    EXPECT_EQ(*chart.markerB(), b);
    EXPECT_EQ(window->statisticsSpan(), (ViewSpan{a, b}));
    EXPECT_TRUE(spanText->text().startsWith(QStringLiteral("Between the markers: ")));
    const QImage shot = chart.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(plot.left() + 400, plot.top() + 30)), ChartColours::markedSpan());
    EXPECT_NE(QColor(shot.pixel(plot.left() + 100, plot.top() + 30)), ChartColours::markedSpan());
    expectMarkerTags(shot, chart.layout(), chart.scene(), "window");
    const SpanStatistics between = statisticsBetween(volts, a, b);
    const SpanStatistics &shown = window->statistics().front().figures;
    EXPECT_EQ(shown.count, between.count);
    EXPECT_EQ(shown.min, between.min);
    EXPECT_EQ(shown.max, between.max);
    EXPECT_EQ(table->item(StatisticsTable::MeanRow, 0)->text().toStdString(),
              valueWithUnit(*between.mean, "V"));
    // The span lies in one day, which its text names: times of day alone.
    ASSERT_EQ(localDateText(a), localDateText(b));
    EXPECT_EQ(table->item(StatisticsTable::MinAtRow, 0)->text().toStdString(),
              localClockText(between.min->utcMs, ClockPrecision::Milliseconds) + " (#" +
                  std::to_string(between.min->number) + ")");

    // Dragging B moves it, and the statistics follow; the view stays.
    const ViewSpan viewBefore = chart.view();
    QTest::mousePress(&chart, Qt::LeftButton, {}, QPoint(plot.left() + 600, y));
    QTest::mouseMove(&chart, QPoint(plot.left() + 650, y));
    QTest::mouseMove(&chart, QPoint(plot.left() + 700, y));
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, QPoint(plot.left() + 700, y));
    const std::int64_t moved = timeOfX(plot, chart.scene(), plot.left() + 700);
    EXPECT_EQ(*chart.markerB(), moved);
    EXPECT_EQ(window->statistics().front().figures.count, statisticsBetween(volts, a, moved).count);
    EXPECT_EQ(chart.view(), viewBefore);

    // Keys: A at the middle of the view with the pointer away; Esc removes both.
    chart.setFocus();
    QTest::keyClick(&chart, Qt::Key_Escape);
    EXPECT_FALSE(chart.markerA() || chart.markerB());
    EXPECT_TRUE(spanText->text().startsWith(QStringLiteral("In view: ")));

    // Copy gives the figures as text.
    QTest::mouseClick(child<QPushButton>(*window, "copyStatisticsButton"), Qt::LeftButton);
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains(QStringLiteral("Session %1: V").arg(id))) << copied.toStdString();
    EXPECT_TRUE(copied.contains(QStringLiteral("readings    %1").arg(whole.count)));
}

TEST_F(HistoryWindowTest, ASecondMeterJoinsAsALaneAndADerivedLaneMultipliesThem)
{
    // A voltage and, on a second meter, a current over the same minutes.
    SessionMaker volts(journal, kStart);
    SessionInfo second = SessionMaker::defaultInfo();
    second.port = "/dev/ttyUSB1";
    std::int64_t t = kStart;
    for (int i = 0; i < 240; ++i)
        volts.add(t += 500, voltsFrame(1.0 + 0.001 * i));
    volts.end(t + 500);
    SessionMaker amps(journal, kStart + 200, second);
    t = kStart + 200;
    for (int i = 0; i < 240; ++i)
        amps.add(t += 500, testing::meterFrame(FunctionCode::HighCurrent, 0, 2000));
    amps.end(t + 500);
    const auto window = openWindow(volts.id());
    window->addSessionLane(amps.id());
    ASSERT_TRUE(waitUntil([&] { return !window->isLoading(); }, 5000));
    ASSERT_EQ(window->laneCount(), 2u);
    HistoryChart &chart = window->chart();
    const ChartLayout &layout = chart.layout();
    ASSERT_EQ(layout.lanes.size(), 2u);
    // One time axis: the same left and right edge; a value axis each.
    EXPECT_EQ(layout.lanes[0].plot.left(), layout.lanes[1].plot.left());
    EXPECT_EQ(layout.lanes[0].plot.right(), layout.lanes[1].plot.right());
    EXPECT_GT(layout.lanes[1].plot.top(), layout.lanes[0].plot.bottom());
    EXPECT_EQ(layout.lanes[0].axis.unit, "V");
    EXPECT_EQ(layout.lanes[1].axis.unit, "A");
    EXPECT_EQ(chart.bounds(), (ViewSpan{kStart + 500, kStart + 200 + 240 * 500}));

    ASSERT_TRUE(window->addDerivedLane(0, 1, DerivedOperation::Multiply));
    ASSERT_EQ(window->laneCount(), 3u);
    const Series &watts = *window->laneSeries(2);
    EXPECT_EQ(watts.quantity(), "W");
    // Amperes 200 ms after each volt reading: 2 A throughout, so W = 2 x V.
    ASSERT_EQ(watts.size(), 239u); // the first volt reading has no ampere before it
    for (std::size_t i = 0; i < watts.size(); ++i)
        ASSERT_NEAR(watts.value(i), 2 * window->laneSeries(0)->value(i + 1), 1e-12) << i;
    // Its statistics are shown like any other.
    const auto &rows = window->statistics();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].lane, "V \u00D7 A (W)");
    EXPECT_EQ(rows[2].figures.count, 239);
    EXPECT_EQ(rows[1].figures.chargeAh.has_value(), true);
    // The lanes share zoom, pan and markers.
    chart.setView({kStart + 30000, kStart + 60000});
    EXPECT_EQ(chart.layout().lanes[2].trace.first, watts.firstAtOrAfter(kStart + 30000));
    // Removing the current lane takes the derived one with it.
    window->removeLane(1);
    EXPECT_EQ(window->laneCount(), 1u);
}

TEST_F(HistoryWindowTest, TheViewAndTheReadingsOfTheSpanAreExported)
{
    const testing::GeneratedSession g = testing::generateSession(3000, kStart, 1500);
    const std::int64_t id = testing::writeGenerated(journal, g);
    const auto window = openWindow(id);
    HistoryChart &chart = window->chart();
    std::vector<QString> asked;
    HistoryPrompts prompts;
    QString next;
    prompts.saveFile = [&](const QString &title, const QStringList &, int selected) {
        asked.push_back(title);
        return std::optional(ChosenFile{next, selected});
    };
    prompts.pictureSize = [](QSize) { return std::optional(QSize(640, 360)); };
    window->setPrompts(prompts);
    chart.setMarkers(g.rows[1000].utcMs, g.rows[1199].utcMs);

    const QString folder = QString::fromStdString(m_folder.string());
    next = folder + QStringLiteral("/view.png");
    window->findChild<QAction *>(QStringLiteral("exportPngAction"))->trigger();
    const QImage png(next);
    EXPECT_EQ(png.size(), QSize(640, 360));
    ChartScene exported = chart.scene();
    exported.header = sceneHeader(exported, {id});
    expectMarkerTags(png, layoutChart(exported, QRect(0, 0, 640, 360)), exported, "PNG");
    next = folder + QStringLiteral("/view.svg");
    window->findChild<QAction *>(QStringLiteral("exportSvgAction"))->trigger();
    const std::string svg = testing::readFile(next.toStdString());
    const ViewSpan view = chart.view();
    EXPECT_NE(svg.find("<title>Session " + std::to_string(id) + ": " +
                       spanText(view.fromMs, view.toMs) + "</title>"),
              std::string::npos);
    next = folder + QStringLiteral("/view.pdf");
    window->findChild<QAction *>(QStringLiteral("exportPdfAction"))->trigger();
    EXPECT_EQ(testing::readFile(next.toStdString()).substr(0, 5), "%PDF-");

    // The readings between the markers, through the program's own CSV writer.
    next = folder + QStringLiteral("/span.csv");
    window->findChild<QAction *>(QStringLiteral("exportCsvAction"))->trigger();
    std::vector<JournalRecord> records;
    ASSERT_TRUE(journal.records(id, records));
    std::string expected(kCsvHeaderLine);
    for (std::size_t i = 1000; i < 1200; ++i) {
        const JournalRecord &r = records[i];
        appendCsvRow(expected, DataRecord{r.number, r.value, r.function, r.time, r.unit, r.data});
    }
    EXPECT_EQ(testing::readFile(next.toStdString()), expected);
    EXPECT_EQ(asked.size(), 4u);

    // The statistics as JSON: numbers, not texts.
    next = folder + QStringLiteral("/stats.json");
    QTest::mouseClick(child<QPushButton>(*window, "saveStatisticsButton"), Qt::LeftButton);
    const QJsonDocument json =
        QJsonDocument::fromJson(QByteArray::fromStdString(testing::readFile(next.toStdString())));
    ASSERT_TRUE(json.isObject());
    const QJsonArray rows = json.object().value(QStringLiteral("statistics")).toArray();
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject row = rows.at(0).toObject();
    EXPECT_EQ(row.value(QStringLiteral("session")).toInteger(), id);
    EXPECT_EQ(row.value(QStringLiteral("unit")).toString(), QStringLiteral("V"));
    const SpanStatistics s =
        statisticsBetween(*window->shownSeries(), g.rows[1000].utcMs, g.rows[1199].utcMs);
    EXPECT_EQ(row.value(QStringLiteral("count")).toInteger(), s.count);
    EXPECT_DOUBLE_EQ(row.value(QStringLiteral("mean")).toDouble(), *s.mean);
    EXPECT_TRUE(
        row.value(QStringLiteral("max")).toObject().value(QStringLiteral("value")).isDouble());

    // A folder that cannot be written: told in a box, no file.
    next = folder + QStringLiteral("/none/view.png");
    window->findChild<QAction *>(QStringLiteral("exportPngAction"))->trigger();
    ASSERT_NE(window->messageBox(), nullptr);
    EXPECT_TRUE(window->messageBox()->text().startsWith(QStringLiteral("The picture could not")));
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

// Every widget of the window that shows a text, with its text whole: never
// narrower than its text needs.
std::vector<std::string> cutTexts(const HistoryWindow &window)
{
    std::vector<std::string> cut;
    for (const char *name :
         {"laneBox", "quantityBox", "derivedLaneButton", "removeLaneButton", "fitButton",
          "exportButton", "copyStatisticsButton", "saveStatisticsButton"}) {
        const auto *widget = window.findChild<QWidget *>(QString::fromLatin1(name));
        if (!widget || !widget->isVisible() || widget->width() < widget->sizeHint().width())
            cut.push_back(name);
    }
    for (const QLabel *label : window.findChildren<QLabel *>())
        if (label->isVisible() && !label->wordWrap() && !label->text().isEmpty() &&
            label->width() < label->sizeHint().width())
            cut.push_back(label->text().toStdString());
    return cut;
}

// The columns of a view fit beside one another in it, each as wide as its texts.
void expectColumnsWhole(const QAbstractItemView &view, const QHeaderView &header, const char *what)
{
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible()) << what;
    int total = 0;
    for (int c = 0; c < header.count(); ++c) {
        EXPECT_GE(header.sectionSize(c), view.sizeHintForColumn(c)) << what << " column " << c;
        total += header.sectionSize(c);
    }
    EXPECT_LE(total, view.viewport()->width()) << what;
}

TEST_F(HistoryWindowTest, AtItsDefaultSizeEverythingShowsWholeAndSmallerItStaysWhole)
{
    // Two meters, one of them the virtual one on a bridge with a long name,
    // and the power of the two: three lanes.
    SessionInfo simulated = SessionMaker::defaultInfo();
    simulated.simulated = true;
    simulated.source = kProgramSource;
    simulated.port = "/dev/serial/by-id/usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_"
                     "0001-if00-port0";
    constexpr int kReadings = 4000;
    SessionMaker volts(journal, kStart, simulated);
    for (int i = 1; i <= kReadings; ++i)
        volts.add(kStart + i * 500, voltsFrame(1.0 + 0.0001 * (i % 300)));
    volts.end(kStart + kReadings * 500 + 500);
    SessionMaker amps(journal, kStart + 200);
    for (int i = 1; i <= kReadings; ++i)
        amps.add(kStart + 200 + i * 500,
                 testing::meterFrame(FunctionCode::HighCurrent, 0, 2000 + i % 7));
    amps.end(kStart + kReadings * 500 + 700);
    const auto window = openWindow(volts.id(), false);
    window->addSessionLane(amps.id());
    ASSERT_TRUE(waitUntil([&] { return !window->isLoading(); }, 5000));
    ASSERT_TRUE(window->addDerivedLane(0, 1, DerivedOperation::Multiply));
    QCoreApplication::processEvents();

    EXPECT_EQ(window->size(), QSize(1150, 760)) << "the default size";
    auto *list = child<SessionList>(*window, "sessionList");
    auto *table = child<QTableWidget>(*window, "statisticsTable");
    const auto checkWhole = [&](const char *size) {
        SCOPED_TRACE(size);
        EXPECT_EQ(cutTexts(*window), std::vector<std::string>{});
        expectColumnsWhole(*table, *table->horizontalHeader(), "statistics");
        EXPECT_EQ(table->columnCount(), 3);
    };
    checkWhole("default");
    expectColumnsWhole(*list, *list->header(), "sessions");
    // Every figure of the three lanes shows, none behind a scroll bar.
    EXPECT_FALSE(table->verticalScrollBar()->isVisible());
    // The long port shortened in the middle, whole in the tooltip; the
    // simulated readings said as such.
    const QTreeWidgetItem *simulatedRow = list->itemOf(volts.id());
    ASSERT_NE(simulatedRow, nullptr);
    const QString portCell = simulatedRow->text(SessionList::PortColumn);
    EXPECT_TRUE(portCell.startsWith(QStringLiteral("/dev/ser"))) << portCell.toStdString();
    EXPECT_TRUE(portCell.section(u'\n', 0, 0).contains(QChar(0x2026))) << portCell.toStdString();
    EXPECT_EQ(portCell.section(u'\n', 1).toStdString(), "SIMULATED, program");
    EXPECT_TRUE(simulatedRow->toolTip(SessionList::PortColumn)
                    .startsWith(QString::fromStdString(simulated.port)));
    // The chart has most of the room.
    EXPECT_GE(window->chart().height(), 280);
    EXPECT_GE(window->chart().width(), 600);

    // Made small, it goes no smaller than its texts need, and that is
    // still a small window.
    window->resize(500, 350);
    QCoreApplication::processEvents();
    EXPECT_LE(window->width(), 960);
    EXPECT_LE(window->height(), 640);
    checkWhole("small");
    // The list still shows which session and when, whole.
    EXPECT_GE(list->viewport()->width(), list->header()->sectionSize(SessionList::SessionColumn) +
                                             list->header()->sectionSize(SessionList::StartColumn));
}

// The stretches of columns of `image` that hold a dark pixel in rows
// [top, bottom): one a text, where its letters lie at most `joined` pixels
// apart.
std::vector<std::pair<int, int>> textRuns(const QImage &image, int top, int bottom, int joined)
{
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < image.width(); ++x) {
        bool dark = false;
        for (int y = std::max(0, top); y < std::min(bottom, image.height()) && !dark; ++y)
            dark = QColor(image.pixel(x, y)).lightness() < 128;
        if (!dark)
            continue;
        if (!runs.empty() && x - runs.back().second <= joined)
            runs.back().second = x;
        else
            runs.push_back({x, x});
    }
    return runs;
}

TEST(HistoryPicture, TheTimeAxisTextsStayWholeInsideThePictureAndApart)
{
    const testing::ScopedTimeZone zone("UTC");
    struct Case {
        const char *what;
        std::int64_t fromMs;
        std::int64_t toMs;
        QSize size;
    };
    const std::int64_t midnight = *utcOfLocal(2026, 12, 8);
    const Case cases[] = {
        // The last tick at the right edge: its text moved in, not cut.
        {"seconds ending on a tick", midnight - 3600000 + 15000, midnight - 3600000 + 90000,
         QSize(900, 420)},
        {"minutes ending on a tick", midnight + 3600000, midnight + 3 * 3600000, QSize(640, 360)},
        // Across midnight at a step whose ticks lie closer than a date is wide.
        {"dates across midnight", midnight - 20 * 60000, midnight + 10 * 3600000, QSize(1600, 900)},
        {"dates across midnight, narrow", midnight - 50 * 60000, midnight + 5 * 3600000,
         QSize(700, 400)},
    };
    const QFontMetrics metrics(chartFont());
    const int dateWidth = metrics.horizontalAdvance(QStringLiteral("2026-12-08"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<testing::FrameRow> rows;
        for (std::int64_t t = c.fromMs; t <= c.toMs; t += (c.toMs - c.fromMs) / 500)
            rows.push_back({t, voltsFrame(1.0 + 0.1 * std::sin(static_cast<double>(t) / 1e6))});
        const SessionData data = testing::sessionOfFrames(rows);
        ChartScene scene;
        scene.fromMs = c.fromMs;
        scene.toMs = c.toMs;
        scene.lanes.push_back(laneOfSession(data, data.series().front()));
        std::string bytes;
        std::string failure;
        ASSERT_TRUE(renderPlot(scene, c.size, PlotFormat::Png, bytes, failure)) << failure;
        const QImage image = QImage::fromData(QByteArray::fromStdString(bytes));
        ASSERT_EQ(image.size(), c.size);
        const QRect plot = layoutChart(scene, QRect(QPoint(0, 0), c.size)).lanes.back().plot;
        const int line = metrics.height();
        const int labelTop = plot.bottom() + 2;
        // The clock times: none reaches the picture's edge (cut there).
        const std::vector<std::pair<int, int>> times =
            textRuns(image, labelTop + 4, labelTop + 4 + line, 3);
        ASSERT_GE(times.size(), 3u);
        EXPECT_GT(times.front().first, 0);
        EXPECT_LT(times.back().second, c.size.width() - 1);
        // The dates: each whole and apart from the next, never two run together.
        const std::vector<std::pair<int, int>> dates =
            textRuns(image, labelTop + 4 + line, labelTop + 4 + 2 * line, 3);
        ASSERT_EQ(dates.empty(), localDateText(c.fromMs) == localDateText(c.toMs));
        for (const auto &[left, right] : dates) {
            EXPECT_LE(right - left + 1, dateWidth + 2) << left;
            EXPECT_LT(right, c.size.width() - 1);
        }
    }
}

// A recorder's session with a limit of 1 V that its readings fall below
// twice: raised, acknowledged while active, cleared; raised again, cleared
// before anybody acknowledged it, acknowledged later. In between an alarm
// event whose detail is cut short, and the port lost and back.
struct AlarmSession {
    std::int64_t id = 0;
    std::vector<AlarmEvent> alarms; // as the monitor told them
    std::int64_t portLostAt = 0;
    std::int64_t portBackAt = 0;
};

AlarmSession recordAlarmSession(const std::filesystem::path &journal)
{
    AlarmSession made;
    testing::AlarmRecording rec(journal, testing::alarmLimits({"V<1.0"}), kStart);
    const auto readings = [&](int count, double volts) {
        for (int i = 0; i < count; ++i)
            rec.frame(voltsFrame(volts));
    };
    readings(80, 1.2);
    readings(6, 0.9); // raised
    rec.acknowledge();
    readings(10, 0.95);
    rec.note(kAlarmEventKind, "{\"event\":\"raised\",\"quantity\":\"V\",\"bou");
    readings(20, 1.2); // cleared
    rec.note(kPortLostEvent, "/dev/ttyUSB0: the device went away");
    made.portLostAt = rec.clock.ms;
    rec.note(kPortBackEvent, "/dev/ttyUSB0 after 3.0 s", 3000);
    made.portBackAt = rec.clock.ms;
    readings(20, 1.2);
    readings(6, 0.8);  // raised
    readings(10, 1.2); // cleared, not acknowledged
    rec.acknowledge();
    readings(6, 1.2);
    made.id = rec.session();
    made.alarms = rec.events;
    EXPECT_TRUE(rec.notices.empty());
    return made;
}

// The pixel of the middle of an alarm's mark in a lane, at the moment's column.
QPoint markPixel(const LanePlot &lane, const ChartScene &scene, std::int64_t atMs)
{
    return {static_cast<int>(std::floor(xOfTime(lane.plot, scene, atMs))),
            lane.plot.bottom() - kAlarmMarkHalfHeight};
}

// Each alarm's mark is where its moment is, in its colour and shape: a
// triangle up for raised (wide at the axis), down for cleared (wide above
// it), a diamond for acknowledged (narrow at both).
void expectMarks(const QImage &image, const LanePlot &lane, const ChartScene &scene,
                 const std::vector<AlarmEvent> &alarms, const char *where)
{
    ASSERT_EQ(lane.alarmMarks.size(), alarms.size()) << where;
    for (std::size_t i = 0; i < alarms.size(); ++i) {
        const AlarmEvent &alarm = alarms[i];
        const QPoint at = markPixel(lane, scene, alarm.utcMs);
        const QColor colour = ChartColours::alarm(alarm.kind);
        EXPECT_EQ(lane.alarmMarks[i].centre, QPointF(at.x() + 0.5, at.y())) << where << " " << i;
        EXPECT_EQ(QColor(image.pixel(at)), colour) << where << " " << i;
        const bool wideAtTheAxis = QColor(image.pixel(at.x() - 3, lane.plot.bottom())) == colour;
        const bool wideAbove =
            QColor(image.pixel(at.x() - 3, lane.plot.bottom() - 2 * kAlarmMarkHalfHeight)) ==
            colour;
        EXPECT_EQ(wideAtTheAxis, alarm.kind == AlarmEvent::Kind::Raised) << where << " " << i;
        EXPECT_EQ(wideAbove, alarm.kind == AlarmEvent::Kind::Cleared) << where << " " << i;
    }
}

// Pixels of the bound's dashed line along its row of the lane.
int boundPixels(const QImage &image, const LanePlot &lane, double bound)
{
    const int y = static_cast<int>(
        std::lround(valueToY(bound, lane.axis.range, lane.plot.top(), lane.plot.bottom())));
    int count = 0;
    for (int x = lane.plot.left(); x <= lane.plot.right(); ++x)
        count += QColor(image.pixel(x, y)) == ChartColours::alarmBound() ? 1 : 0;
    return count;
}

TEST_F(HistoryWindowTest, AlarmsAreMarksOnTheTimeAxisInTheWindowAndItsPictures)
{
    const AlarmSession made = recordAlarmSession(journalPath());
    ASSERT_EQ(made.alarms.size(), 6u);
    using Kind = AlarmEvent::Kind;
    EXPECT_EQ(made.alarms[0].kind, Kind::Raised);
    EXPECT_EQ(made.alarms[1].kind, Kind::Acknowledged);
    EXPECT_EQ(made.alarms[2].kind, Kind::Cleared);
    EXPECT_EQ(made.alarms[4].kind, Kind::Cleared);
    EXPECT_EQ(made.alarms[5].kind, Kind::Acknowledged);
    const auto window = openWindow(made.id);
    HistoryChart &chart = window->chart();
    ASSERT_EQ(chart.scene().lanes.size(), 1u);
    EXPECT_EQ(chart.scene().lanes.front().alarms.size(), 6u) << "the one cut short left out";

    // On screen.
    const LanePlot &lane = chart.layout().lanes.front();
    const QImage shot = chart.grab().toImage();
    expectMarks(shot, lane, chart.scene(), made.alarms, "window");
    EXPECT_GT(boundPixels(shot, lane, 1.0), lane.plot.width() / 3) << "the bound, dashed";

    // The pointer on a mark: its time and what happened, in the readout and
    // the tooltip.
    const QPoint onRaised = markPixel(lane, chart.scene(), made.alarms[3].utcMs);
    hover(chart, onRaised);
    ASSERT_TRUE(chart.pointedAlarm());
    EXPECT_EQ(*chart.pointedAlarm(), (HistoryChart::PointedAlarm{0, 3}));
    EXPECT_FALSE(chart.pointed()) << "the mark, not the reading beside it";
    const QString text = QString::fromStdString(
        localDateTimeText(made.alarms[3].utcMs, ClockPrecision::Milliseconds) + "   " +
        alarmEventText(made.alarms[3]));
    EXPECT_TRUE(
        text.contains(QStringLiteral("V below 1.0000 V: 800.00 mV (reading 137), alarm raised")))
        << text.toStdString();
    EXPECT_EQ(child<QLabel>(*window, "readoutLabel")->text(),
              QStringLiteral("Session %1: V   %2").arg(made.id).arg(text));
    QHelpEvent help(QEvent::ToolTip, onRaised, chart.mapToGlobal(onRaised));
    QCoreApplication::sendEvent(&chart, &help);
    EXPECT_EQ(QToolTip::text(), text);
    // Away from the marks, the reading again.
    hover(chart, QPoint(onRaised.x(), lane.plot.top() + 20));
    EXPECT_FALSE(chart.pointedAlarm());
    EXPECT_TRUE(chart.pointed());

    // The same marks in the exported picture, and in the vector files.
    std::vector<QString> asked;
    HistoryPrompts prompts;
    QString next;
    prompts.saveFile = [&](const QString &, const QStringList &, int selected) {
        return std::optional(ChosenFile{next, selected});
    };
    prompts.pictureSize = [](QSize) { return std::optional(QSize(900, 420)); };
    window->setPrompts(prompts);
    const QString folder = QString::fromStdString(m_folder.string());
    next = folder + QStringLiteral("/alarms.png");
    window->findChild<QAction *>(QStringLiteral("exportPngAction"))->trigger();
    const QImage png(next);
    ASSERT_EQ(png.size(), QSize(900, 420));
    ChartScene exported = chart.scene();
    exported.header = sceneHeader(exported, {made.id});
    const ChartLayout pngLayout = layoutChart(exported, QRect(0, 0, 900, 420));
    expectMarks(png, pngLayout.lanes.front(), exported, made.alarms, "PNG");
    EXPECT_GT(boundPixels(png, pngLayout.lanes.front(), 1.0),
              pngLayout.lanes.front().plot.width() / 3);
    next = folder + QStringLiteral("/alarms.svg");
    window->findChild<QAction *>(QStringLiteral("exportSvgAction"))->trigger();
    const std::string svg = testing::readFile(next.toStdString());
    for (const QColor &colour : {ChartColours::alarmRaised(), ChartColours::alarmAcknowledged(),
                                 ChartColours::alarmCleared()})
        EXPECT_NE(svg.find("fill=\"" + colour.name().toStdString() + "\""), std::string::npos)
            << colour.name().toStdString();
    // The command line's plot takes the session's lanes with their alarms.
    EXPECT_EQ(laneOfSession(*window->sessionData(), *window->shownSeries()).alarms.size(), 6u);
}

TEST_F(HistoryWindowTest, TheListOfEventsSaysWhatHappenedAndPickingOneBringsTheViewToIt)
{
    const AlarmSession made = recordAlarmSession(journalPath());
    ASSERT_EQ(made.alarms.size(), 6u);
    const auto window = openWindow(made.id);
    HistoryChart &chart = window->chart();
    auto *list = child<QTreeWidget>(*window, "sessionEvents");
    ASSERT_TRUE(list->isVisible());

    // In time order, each with its local time and a text; the alarm whose
    // detail is cut short is not among them.
    const struct {
        std::int64_t atMs;
        std::string text;
    } expected[] = {
        {made.alarms[0].utcMs, alarmEventText(made.alarms[0])},
        {made.alarms[1].utcMs, alarmEventText(made.alarms[1])},
        {made.alarms[2].utcMs, alarmEventText(made.alarms[2])},
        {made.portLostAt, "Port lost: /dev/ttyUSB0: the device went away"},
        {made.portBackAt, "Port back: /dev/ttyUSB0 after 3.0 s"},
        {made.alarms[3].utcMs, alarmEventText(made.alarms[3])},
        {made.alarms[4].utcMs, alarmEventText(made.alarms[4])},
        {made.alarms[5].utcMs, alarmEventText(made.alarms[5])},
    };
    ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const auto &e = expected[static_cast<std::size_t>(i)];
        EXPECT_EQ(list->topLevelItem(i)->text(0).toStdString(),
                  localDateTimeText(e.atMs, ClockPrecision::Milliseconds))
            << i;
        EXPECT_EQ(list->topLevelItem(i)->text(1).toStdString(), e.text) << i;
    }
    EXPECT_EQ(list->topLevelItem(2)->text(1).toStdString(),
              "V below 1.0000 V: 1.2000 V (reading 97), alarm cleared");
    EXPECT_EQ(list->topLevelItem(7)->text(1).toStdString(),
              "V below 1.0000 V: 1.2000 V (reading 152), alarm acknowledged, cleared before");

    // Picked with the whole session in view: a minute around it.
    const ViewSpan whole = chart.view();
    ASSERT_EQ(whole, chart.bounds());
    ASSERT_GT(whole.length(), 80000);
    const auto centre = [&] { return chart.view().fromMs + chart.view().length() / 2; };
    list->setCurrentItem(list->topLevelItem(2));
    EXPECT_EQ(chart.view().length(), kEventViewMs);
    EXPECT_NEAR(static_cast<double>(centre()), static_cast<double>(made.alarms[2].utcMs), 1);

    // Zoomed in: the zoom stays, and the arrow keys walk through the events.
    chart.setView({whole.fromMs + 50000, whole.fromMs + 60000});
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentItem(), list->topLevelItem(1));
    EXPECT_EQ(chart.view().length(), 10000);
    EXPECT_NEAR(static_cast<double>(centre()), static_cast<double>(made.alarms[1].utcMs), 1);
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_NEAR(static_cast<double>(centre()), static_cast<double>(made.alarms[0].utcMs), 1);
    // The chart's readout and statistics follow the view.
    EXPECT_EQ(child<QLabel>(*window, "spanLabel")->text().toStdString(),
              spanText(chart.view().fromMs, chart.view().toMs));
    // The view moved away, Enter or a click on the event brings it back.
    chart.setView({whole.toMs - 10000, whole.toMs});
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_NEAR(static_cast<double>(centre()), static_cast<double>(made.alarms[0].utcMs), 1);
    chart.setView({whole.toMs - 10000, whole.toMs});
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(10, list->visualItemRect(list->currentItem()).center().y()));
    EXPECT_NEAR(static_cast<double>(centre()), static_cast<double>(made.alarms[0].utcMs), 1);
    // The last event, a few seconds from the end: the view ends with the session.
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(chart.view(), (ViewSpan{whole.toMs - 10000, whole.toMs}));
    EXPECT_GT(made.alarms[5].utcMs, chart.view().fromMs);
}

TEST_F(HistoryWindowTest, AlarmsOfASessionBeingRecordedShowAsTheyHappen)
{
    testing::AlarmRecording rec(journalPath(), testing::alarmLimits({"V<1.0"}), utcNowMs() - 60000);
    for (int i = 0; i < 20; ++i)
        rec.frame(voltsFrame(1.2));
    const auto window = openWindow(rec.session());
    ASSERT_TRUE(window->isLive());
    HistoryChart &chart = window->chart();
    auto *list = child<QTreeWidget>(*window, "sessionEvents");
    EXPECT_EQ(list->topLevelItemCount(), 0);

    rec.frame(voltsFrame(0.9));
    ASSERT_TRUE(waitUntil([&] { return list->topLevelItemCount() == 1; }, 3000));
    EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), alarmEventText(rec.events[0]));
    ASSERT_EQ(chart.scene().lanes.front().alarms.size(), 1u);
    // Picked, it stays picked as more come.
    list->setCurrentItem(list->topLevelItem(0));

    // An acknowledgement comes without a reading: its mark all the same.
    ASSERT_EQ(rec.acknowledge(), 1);
    ASSERT_TRUE(waitUntil([&] { return list->topLevelItemCount() == 2; }, 3000));
    EXPECT_EQ(list->topLevelItem(1)->text(1).toStdString(), alarmEventText(rec.events[1]));
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
    ASSERT_EQ(chart.scene().lanes.front().alarms.size(), 2u);
    EXPECT_EQ(chart.layout().lanes.front().alarmMarks.size(), 1u)
        << "the acknowledgement lies after the newest reading, beyond the view";

    // The next reading takes the view over it.
    rec.frame(voltsFrame(0.9));
    ASSERT_TRUE(waitUntil([&] { return window->sessionData()->readingCount() == 22; }, 3000));
    expectMarks(chart.grab().toImage(), chart.layout().lanes.front(), chart.scene(), rec.events,
                "live");
    rec.finish();
    ASSERT_TRUE(waitUntil([&] { return !window->isLive(); }, 3000));
}

} // namespace
} // namespace ampertrace
