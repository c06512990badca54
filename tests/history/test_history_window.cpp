// The history window as a user meets it on an offscreen display: the list of
// sessions, a session read in the background, the keys and the mouse that
// zoom and pan, the reading under the pointer, the quantities, typed value
// limits, a session that grows while it is shown, alarms as marks on the time
// axis and in the list of events, and failures in a box.
#include "alarm/alarm_json.h"
#include "cli/journal_export.h"
#include "history/history_window.h"
#include "history/local_time.h"
#include "history/statistics.h"
#include "history/time_axis.h"
#include "journal/session_lock.h"
#include "log/iso_time.h"
#include "tests/history/history_test_support.h"
#include "tests/support/alarm_recording.h"
#include "tests/support/event_wait.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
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

#include <sstream>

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

TEST_F(HistoryWindowTest, AxisLimitsThatAreNoValuesOfTheLaneAreRefusedWithTheReason)
{
    SessionMaker maker(journal, kStart);
    for (int i = 1; i <= 50; ++i)
        maker.add(kStart + i * 500, i % 2 ? voltsFrame(1.5) : voltsFrame(0.15, true));
    maker.end(kStart + 26000);
    const auto window = openWindow(maker.id());
    HistoryChart &chart = window->chart();
    auto *low = child<QLineEdit>(*window, "lowLimit");
    auto *high = child<QLineEdit>(*window, "highLimit");
    auto *message = child<QLabel>(*window, "limitsMessage");
    const auto type = [&](const char *from, const char *to) {
        low->setText(QString::fromUtf8(from));
        high->setText(QString::fromUtf8(to));
        emit high->editingFinished();
    };
    type("0.1", "2");
    ASSERT_TRUE(chart.scene().lanes.front().limits);
    EXPECT_FALSE(message->isVisible());

    struct Case {
        const char *from;
        const char *to;
        const char *said; // empty: taken
        std::optional<ValueRange> axis;
    };
    const Case cases[] = {
        {"abc", "2", "\u201Cabc\u201D is not a value in V, so the axis stays as it was", {}},
        {"5 A", "2", "\u201C5 A\u201D is not a value in V", {}},
        {"0.1", "5 mA", "\u201C5 mA\u201D is not a value in V", {}},
        {"2", "0.1", "The axis from 2.0000 V to 100.00 mV would go downwards", {}},
        {"150 mV", "1.5 V", "", ValueRange{0.15, 1.5}},
        {"1,5", "2 V", "", ValueRange{1.5, 2.0}},
        {"", "", "", std::nullopt},
    };
    std::optional<ValueRange> before = ValueRange{0.1, 2.0};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        type(c.from, c.to);
        const std::optional<ValueRange> &limits = chart.scene().lanes.front().limits;
        const bool refused = *c.said != '\0';
        EXPECT_EQ(message->isVisible(), refused);
        if (refused) {
            EXPECT_TRUE(message->text().startsWith(QString::fromUtf8(c.said)))
                << message->text().toStdString();
            // The axis stays as it was.
            ASSERT_EQ(limits.has_value(), before.has_value());
            if (limits) {
                EXPECT_DOUBLE_EQ(limits->low, before->low);
                EXPECT_DOUBLE_EQ(limits->high, before->high);
            }
            continue;
        }
        ASSERT_EQ(limits.has_value(), c.axis.has_value());
        if (limits) {
            EXPECT_DOUBLE_EQ(limits->low, c.axis->low);
            EXPECT_DOUBLE_EQ(limits->high, c.axis->high);
        }
        before = limits;
        if (c.axis) {
            type("0.1", "2");
            before = ValueRange{0.1, 2.0};
        }
    }
    // Another quantity's text is refused in its own words.
    type("1 k\u03A9", "2");
    EXPECT_TRUE(message->text().contains(QStringLiteral("not a value in V")));
    QTest::mouseClick(child<QPushButton>(*window, "fitButton"), Qt::LeftButton);
    EXPECT_FALSE(message->isVisible());
    EXPECT_FALSE(chart.scene().lanes.front().limits);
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
    // A refusal under the axis' fields stays while the session grows, and
    // so does what was typed.
    auto *low = child<QLineEdit>(*window, "lowLimit");
    low->setText(QStringLiteral("abc"));
    emit low->editingFinished();
    ASSERT_TRUE(child<QLabel>(*window, "limitsMessage")->isVisible());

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
    EXPECT_TRUE(child<QLabel>(*window, "limitsMessage")->isVisible());
    EXPECT_EQ(low->text().toStdString(), "abc");
    low->clear();
    emit low->editingFinished();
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

TEST_F(HistoryWindowTest, ADamagedSessionIsShownWithANoteOfWhatCannotBeReadAndTheListHasEveryOne)
{
    const testing::GeneratedSession g = testing::generateSession(20000, kStart, 9000);
    const std::int64_t damagedId = testing::writeGenerated(journal, g);
    SessionMaker intact(journal, g.rows.back().utcMs + 60000);
    for (int i = 0; i < 100; ++i)
        intact.add(g.rows.back().utcMs + 61000 + 500 * i, voltsFrame(0.5));
    intact.end(g.rows.back().utcMs + 200000);
    journal.close();
    RecordingJournal source;
    source.path = testing::damagedCopy(journalPath(), m_folder / "copy.db");
    HistoryWindow window(source);
    window.resize(1200, 700);
    window.show();
    auto *list = child<QTreeWidget>(window, "sessionList");
    ASSERT_TRUE(waitUntil([&] { return list->topLevelItemCount() == 2; }, 5000))
        << "every session that can be read is listed";
    EXPECT_EQ(list->topLevelItem(0)->text(SessionList::ReadingsColumn).section(u'\n', 0, 0),
              QStringLiteral("100"));
    EXPECT_EQ(list->topLevelItem(1)->text(SessionList::SessionColumn), QString::number(damagedId));
    EXPECT_EQ(list->topLevelItem(1)->text(SessionList::ReadingsColumn).section(u'\n', 0, 0),
              QStringLiteral("?"));
    EXPECT_EQ(list->topLevelItem(1)->text(SessionList::StartColumn).section(u'\n', 1, 1),
              QStringLiteral("?"))
        << "nor can its duration be told";

    window.openSession(damagedId);
    ASSERT_TRUE(waitUntil([&] { return !window.isLoading(); }, 20000));
    EXPECT_EQ(window.messageBox(), nullptr) << "shown, not refused";
    ASSERT_EQ(window.shownSession(), damagedId);
    EXPECT_GT(window.sessionData()->readingCount(), 15000);
    EXPECT_LT(window.sessionData()->readingCount(), 20000);
    auto *note = child<QLabel>(window, "missingNote");
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(
        note->text().contains(QStringLiteral("readings of session %1 after ").arg(damagedId)))
        << note->text().toStdString();
    EXPECT_FALSE(window.statistics().empty());
    EXPECT_EQ(window.statistics().front().figures.count +
                  window.statistics().front().figures.overloads,
              window.sessionData()->readingCount());

    window.openSession(intact.id());
    ASSERT_TRUE(waitUntil([&] { return !window.isLoading(); }, 5000));
    EXPECT_EQ(window.sessionData()->readingCount(), 100);
    EXPECT_FALSE(note->isVisible()) << "a whole session has no note";
}

TEST_F(HistoryWindowTest, ABoxWaitsWhileAnotherIsOpenOneAtATime)
{
    SessionMaker maker(journal, kStart);
    maker.add(kStart + 500, voltsFrame(1));
    maker.end(kStart + 1000);
    const auto window = openWindow(maker.id());
    // The program's own box is open (as the journal's at its start).
    QMessageBox programs(QMessageBox::NoIcon, QStringLiteral("Ampertrace"),
                         QStringLiteral("The journal was moved aside."), QMessageBox::Ok);
    programs.setWindowModality(Qt::ApplicationModal);
    programs.show();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == &programs; }, 2000));
    window->openSession(maker.id() + 41);
    ASSERT_TRUE(waitUntil([&] { return !window->isLoading(); }, 5000));
    testing::runEventsFor(300);
    EXPECT_EQ(window->messageBox(), nullptr) << "never two boxes on top of each other";
    EXPECT_TRUE(child<QLabel>(*window, "statusLabel")
                    ->text()
                    .contains(QStringLiteral("There is no session %1").arg(maker.id() + 41)));
    programs.close();
    ASSERT_TRUE(waitUntil([&] { return window->messageBox() != nullptr; }, 2000));
    EXPECT_TRUE(window->messageBox()->isVisible());
    EXPECT_TRUE(window->messageBox()->text().contains(
        QStringLiteral("There is no session %1").arg(maker.id() + 41)));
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

TEST_F(HistoryWindowTest, ExportedFilesTakeTheFormatAndTheExtensionOfTheFilterChosen)
{
    const testing::GeneratedSession g = testing::generateSession(600, kStart, 300);
    const std::int64_t id = testing::writeGenerated(journal, g);
    const auto window = openWindow(id);
    const QString folder = QString::fromStdString(m_folder.string()) + u'/';
    struct Asked {
        QStringList filters;
        int selected = 0;
    };
    std::vector<Asked> asked;
    ChosenFile answer;
    std::vector<QString> replaceAsked;
    bool replace = false;
    HistoryPrompts prompts;
    prompts.saveFile = [&](const QString &, const QStringList &filters, int selected) {
        asked.push_back({filters, selected});
        return std::optional(answer);
    };
    prompts.pictureSize = [](QSize) { return std::optional(QSize(400, 240)); };
    prompts.replaceFile = [&](const QString &path) {
        replaceAsked.push_back(path);
        return replace;
    };
    window->setPrompts(prompts);
    const auto start = [](const QString &path) {
        return testing::readFile(path.toStdString()).substr(0, 8);
    };
    const std::string png = "\x89PNG\r\n\x1a\n";

    struct Case {
        const char *action;
        int offered;      // the filter offered first
        const char *name; // as chosen
        int filter;       // chosen
        const char *written;
        std::string begins;
    };
    const Case cases[] = {
        // The name gets the extension of the format chosen...
        {"exportPngAction", 0, "view", 0, "view.png", png},
        // ...and the format is the filter's, whatever the entry of the menu.
        {"exportPngAction", 0, "doc", 2, "doc.pdf", "%PDF-"},
        {"exportPdfAction", 2, "chart.svg", 2, "chart.svg.pdf", "%PDF-"},
        {"exportSvgAction", 1, "vector", 1, "vector.svg", "<?xml"},
        {"exportSvgAction", 1, "Upper.SVG", 1, "Upper.SVG", "<?xml"},
        {"exportCsvAction", 0, "span", 0, "span.csv", "\"NO.\",\"F"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answer = {folder + QString::fromUtf8(c.name), c.filter};
        window->findChild<QAction *>(QString::fromLatin1(c.action))->trigger();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().selected, c.offered);
        EXPECT_EQ(start(folder + QString::fromUtf8(c.written)).substr(0, c.begins.size()),
                  c.begins);
        if (std::string(c.written) != c.name) {
            EXPECT_FALSE(QFileInfo::exists(folder + QString::fromUtf8(c.name)));
        }
    }
    // Pictures are offered in each of the three formats.
    EXPECT_EQ(asked.front().filters.size(), 3);
    EXPECT_TRUE(replaceAsked.empty()) << "no file was there";
    answer = {folder + QStringLiteral("stats"), 0};
    QTest::mouseClick(child<QPushButton>(*window, "saveStatisticsButton"), Qt::LeftButton);
    EXPECT_EQ(start(folder + QStringLiteral("stats.json")).substr(0, 1), "{");

    // A file under the name completed with its extension is replaced only
    // when the user agrees: the dialog asked about the name chosen.
    testing::writeFile(m_folder / "kept.png", "mine");
    answer = {folder + QStringLiteral("kept"), 0};
    window->findChild<QAction *>(QStringLiteral("exportPngAction"))->trigger();
    ASSERT_EQ(replaceAsked.size(), 1u);
    EXPECT_EQ(replaceAsked.front(), folder + QStringLiteral("kept.png"));
    EXPECT_EQ(testing::readFile((m_folder / "kept.png").string()), "mine");
    replace = true;
    window->findChild<QAction *>(QStringLiteral("exportPngAction"))->trigger();
    EXPECT_EQ(start(folder + QStringLiteral("kept.png")), png);
}

// Runs `act` on the modal dialog of type T once it is open (within 5 s).
template <typename T> void onModal(QObject *context, std::function<void(T &)> act)
{
    auto *poll = new QTimer(context);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, context, [poll, tries, act] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            poll->deleteLater();
            act(*dialog);
        } else if (++*tries > 250) {
            poll->deleteLater();
        }
    });
    poll->start(20);
}

TEST_F(HistoryWindowTest, TheFileDialogWritesTheFormatOfTheFilterPickedInIt)
{
    const testing::GeneratedSession g = testing::generateSession(300, kStart, 100);
    const auto window = openWindow(testing::writeGenerated(journal, g));
    HistoryPrompts prompts; // the toolkit's own file dialog
    prompts.pictureSize = [](QSize) { return std::optional(QSize(400, 240)); };
    window->setPrompts(prompts);
    const QString folder = QString::fromStdString(m_folder.string());
    QStringList offered;
    onModal<QFileDialog>(window.get(), [&](QFileDialog &dialog) {
        offered = dialog.nameFilters();
        // The user picks the PDF filter in the dialog and types a bare name.
        if (auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))) {
            types->setCurrentIndex(2);
            emit types->activated(2);
            emit types->textActivated(types->itemText(2));
        }
        dialog.setDirectory(folder);
        if (auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(QStringLiteral("picked"));
        static_cast<QDialog &>(dialog).accept(); // as the Save button does
        if (dialog.isVisible())
            dialog.reject();
    });
    window->findChild<QAction *>(QStringLiteral("exportPngAction"))->trigger();
    EXPECT_EQ(offered.size(), 3);
    EXPECT_EQ(testing::readFile((m_folder / "picked.pdf").string()).substr(0, 5), "%PDF-");
    EXPECT_FALSE(std::filesystem::exists(m_folder / "picked"));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "picked.png"));
}

TEST_F(HistoryWindowTest, ASessionShownAlreadyIsNoSecondLaneAndDerivedLanesPairTwoLanes)
{
    SessionMaker volts(journal, kStart);
    for (int i = 1; i <= 40; ++i)
        volts.add(kStart + i * 500, voltsFrame(1.2345));
    volts.end(kStart + 21000);
    SessionMaker amps(journal, kStart + 100);
    for (int i = 1; i <= 40; ++i)
        amps.add(kStart + 100 + i * 500, testing::meterFrame(FunctionCode::HighCurrent, 0, 2003));
    amps.end(kStart + 21000);
    const auto window = openWindow(volts.id());
    auto *list = child<SessionList>(*window, "sessionList");
    auto *addLane = window->findChild<QAction *>(QStringLiteral("addLaneAction"));
    ASSERT_NE(addLane, nullptr);

    // A click showed the session: Ctrl+L on it adds no second copy, and says why.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->itemOf(volts.id())).center());
    ASSERT_EQ(SessionList::sessionOf(list->currentItem()), volts.id());
    addLane->trigger();
    EXPECT_FALSE(window->isLoading());
    EXPECT_EQ(window->laneCount(), 1u);
    EXPECT_TRUE(child<QLabel>(*window, "statusLabel")
                    ->text()
                    .startsWith(QStringLiteral("Session %1 is shown already").arg(volts.id())));
    // Another session, picked with the keys, joins; once only.
    list->setCurrentItem(list->itemOf(amps.id()));
    addLane->trigger();
    ASSERT_TRUE(waitUntil([&] { return !window->isLoading(); }, 5000));
    EXPECT_EQ(window->laneCount(), 2u);
    addLane->trigger();
    EXPECT_EQ(window->laneCount(), 2u);

    // The derived lane's dialog: never a lane with itself, and the result by name.
    std::vector<std::string> seconds;
    std::vector<std::string> results;
    onModal<QDialog>(window.get(), [&](QDialog &dialog) {
        bool looked = false;
        // The dialog is closed whatever the checks find.
        [&] {
            auto *first = dialog.findChild<QComboBox *>(QStringLiteral("derivedFirst"));
            auto *operation = dialog.findChild<QComboBox *>(QStringLiteral("derivedOperation"));
            auto *second = dialog.findChild<QComboBox *>(QStringLiteral("derivedSecond"));
            auto *result = dialog.findChild<QLabel *>(QStringLiteral("derivedResult"));
            ASSERT_TRUE(first && operation && second && result);
            ASSERT_EQ(first->count(), 2);
            for (int i = 0; i < 2; ++i) {
                first->setCurrentIndex(i);
                ASSERT_EQ(second->count(), 1);
                EXPECT_NE(second->itemText(0), first->currentText());
                seconds.push_back(second->itemText(0).toStdString());
                results.push_back(result->text().toStdString());
            }
            first->setCurrentIndex(0);
            operation->setCurrentIndex(1);
            results.push_back(result->text().toStdString());
            looked = true;
        }();
        if (looked)
            dialog.accept();
        else
            dialog.reject();
    });
    QTest::mouseClick(child<QPushButton>(*window, "derivedLaneButton"), Qt::LeftButton);
    const std::string voltsLane = "Session " + std::to_string(volts.id()) + ": V";
    const std::string ampsLane = "Session " + std::to_string(amps.id()) + ": A";
    EXPECT_EQ(seconds, (std::vector<std::string>{ampsLane, voltsLane}));
    EXPECT_EQ(results,
              (std::vector<std::string>{"V \u00D7 A in W", "A \u00D7 V in W", "V / A in \u03A9"}));
    ASSERT_EQ(window->laneCount(), 3u);
    EXPECT_EQ(window->laneSeries(2)->quantity(), "\u03A9");
}

// The fields of the rows of a CSV file as the program writes it, header left out.
std::vector<std::vector<std::string>> csvRows(const std::string &text)
{
    std::vector<std::vector<std::string>> rows;
    std::size_t at = text.find("\r\n"); // the header's end
    while (at != std::string::npos && at + 2 < text.size()) {
        at += 2;
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            break;
        std::vector<std::string> fields;
        std::string line = text.substr(at, end - at);
        for (std::size_t from = 0;;) {
            const std::size_t comma = line.find(',', from);
            std::string field = line.substr(from, comma - from);
            if (field.size() >= 2 && field.front() == '"')
                field = field.substr(1, field.size() - 2);
            fields.push_back(field);
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
        rows.push_back(std::move(fields));
        at = end;
    }
    return rows;
}

TEST_F(HistoryWindowTest, CsvTimesAsTheReportOrInIsoWithMillisecondsTheChoiceKept)
{
    // 40 readings a second.
    SessionMaker maker(journal, kStart);
    for (int i = 1; i <= 200; ++i)
        maker.add(kStart + i * 25, voltsFrame(1.0 + 0.0001 * i));
    maker.end(kStart + 6000);
    std::vector<JournalRecord> records;
    ASSERT_TRUE(journal.records(maker.id(), records));
    const QString folder = QString::fromStdString(m_folder.string()) + u'/';
    std::vector<int> offered;
    int picked = 0;
    HistoryPrompts prompts;
    prompts.saveFile = [&](const QString &, const QStringList &filters, int selected) {
        EXPECT_EQ(filters.size(), 2);
        offered.push_back(selected);
        return std::optional(ChosenFile{folder + QStringLiteral("times%1").arg(picked), picked});
    };
    prompts.replaceFile = [](const QString &) { return true; };
    {
        const auto window = openWindow(maker.id());
        window->setPrompts(prompts);
        auto *csv = window->findChild<QAction *>(QStringLiteral("exportCsvAction"));
        csv->trigger();
        // By default as the data window's files: the report's form.
        const auto report = csvRows(testing::readFile((m_folder / "times0.csv").string()));
        ASSERT_EQ(report.size(), records.size());
        for (std::size_t i = 0; i < records.size(); ++i)
            ASSERT_EQ(report[i][4], records[i].time) << i;
        picked = 1;
        csv->trigger();
        EXPECT_EQ(window->csvTimes(), CsvTimes::Iso);
        window->close();
    }
    // ISO 8601 with milliseconds and the offset: every reading its own time.
    const auto iso = csvRows(testing::readFile((m_folder / "times1.csv").string()));
    ASSERT_EQ(iso.size(), records.size());
    std::set<std::string> distinct;
    for (std::size_t i = 0; i < records.size(); ++i) {
        ASSERT_EQ(iso[i][4], isoLocalTime(records[i].utcMs)) << i;
        ASSERT_EQ(iso[i][0], std::to_string(records[i].number));
        distinct.insert(iso[i][4]);
    }
    EXPECT_EQ(distinct.size(), records.size());
    EXPECT_EQ(QDateTime::fromString(QString::fromStdString(iso.front()[4]), Qt::ISODateWithMs)
                  .toMSecsSinceEpoch(),
              records.front().utcMs);
    // The choice is kept for the next window.
    const auto again = openWindow(maker.id());
    EXPECT_EQ(again->csvTimes(), CsvTimes::Iso);
    again->setPrompts(prompts);
    again->findChild<QAction *>(QStringLiteral("exportCsvAction"))->trigger();
    EXPECT_EQ(offered, (std::vector<int>{0, 0, 1}));
}

TEST_F(HistoryWindowTest, TheCsvOfAWholeSessionIsTheFileJournalExportWrites)
{
    // A session with overloads, two ranges and the port lost and back, and
    // one of the virtual meter: the window's export of the whole view and
    // `ampertrace-cli journal export --csv` write the same bytes, in both
    // forms of time.
    const std::int64_t real =
        testing::writeGenerated(journal, testing::generateSession(3000, kStart, 1200));
    SessionInfo virtualMeter = SessionMaker::defaultInfo();
    virtualMeter.simulated = true;
    SessionMaker simulated(journal, kStart + 3600000, virtualMeter);
    for (int i = 1; i <= 400; ++i)
        simulated.add(kStart + 3600000 + i * 250,
                      i % 97 == 0 ? testing::overloadedFrame(FunctionCode::Voltage, 0)
                                  : voltsFrame(1.0 + 0.0003 * i));
    simulated.end(kStart + 3600000 + 101000);
    const FixedStampClock clock({"2026-03-30", "12:00:00"});
    for (const auto &[id, isSimulated] :
         {std::pair{real, false}, std::pair{simulated.id(), true}}) {
        const auto window = openWindow(id);
        ASSERT_EQ(window->statisticsSpan().fromMs, window->chart().bounds().fromMs);
        for (const CsvTimes times : {CsvTimes::Report, CsvTimes::Iso}) {
            SCOPED_TRACE(::testing::Message()
                         << "session " << id << ", ISO " << (times == CsvTimes::Iso));
            const std::filesystem::path shown = m_folder / "window.csv";
            const std::filesystem::path exported = m_folder / "cli.csv";
            ASSERT_TRUE(window->exportCsv(QString::fromStdString(shown.string()), times));
            ExportRequest request;
            request.session = id;
            request.simulated = isSimulated;
            request.target = exported.string();
            request.isoTime = times == CsvTimes::Iso;
            std::ostringstream out;
            std::ostringstream err;
            ASSERT_EQ(exportSession(journal, request, clock, out, err), 0) << err.str();
            const std::string file = testing::readFile(exported.string());
            EXPECT_EQ(testing::readFile(shown.string()), file);
            EXPECT_EQ(file.rfind(std::string(kSimulatedMarkLine), 0) == 0, isSimulated);
            EXPECT_NE(file.find(",.OL,"), std::string::npos) << "the overloads as shown";
        }
    }
}

TEST_F(HistoryWindowTest, DerivedCsvValuesCarryTheResolutionOfTheirLanes)
{
    // 1.2345 V steps (4 decimals) and 2.003 A steps (3 decimals), the
    // current 100 ms after the voltage and changing, so that its
    // interpolated values have many more digits.
    SessionMaker volts(journal, kStart);
    for (int i = 1; i <= 60; ++i)
        volts.add(kStart + i * 500, voltsFrame(1.2345 + 0.0007 * i));
    volts.end(kStart + 31000);
    SessionMaker amps(journal, kStart + 100);
    for (int i = 1; i <= 60; ++i)
        amps.add(kStart + 100 + i * 500,
                 testing::meterFrame(FunctionCode::HighCurrent, 0, 2003 + 7 * (i % 5)));
    amps.end(kStart + 31000);
    const auto window = openWindow(volts.id());
    window->addSessionLane(amps.id());
    ASSERT_TRUE(waitUntil([&] { return !window->isLoading(); }, 5000));
    ASSERT_TRUE(window->addDerivedLane(0, 1, DerivedOperation::Multiply));
    const Series &watts = *window->laneSeries(2);
    EXPECT_EQ(window->laneSeries(0)->decimals(), 4);
    EXPECT_EQ(window->laneSeries(1)->decimals(), 3);
    EXPECT_EQ(watts.decimals(), 4);
    ASSERT_TRUE(window->exportCsv(QString::fromStdString((m_folder / "lanes.csv").string())));
    const auto rows = csvRows(testing::readFile((m_folder / "lanes-3-W.csv").string()));
    ASSERT_EQ(rows.size(), watts.size());
    int rounded = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string &value = rows[i][2];
        const std::size_t point = value.find('.');
        EXPECT_LE(point == std::string::npos ? 0 : value.size() - point - 1, 4u) << value;
        EXPECT_DOUBLE_EQ(std::stod(value), std::round(watts.value(i) * 1e4) / 1e4) << i;
        rounded += std::stod(value) != watts.value(i) ? 1 : 0;
    }
    EXPECT_GT(rounded, 10) << "the products had more digits to lose";
    // The lanes of readings keep the readings as they were recorded.
    const auto voltRows =
        csvRows(testing::readFile((m_folder / "lanes-1-session1-V.csv").string()));
    ASSERT_FALSE(voltRows.empty());
    EXPECT_EQ(voltRows.front()[2], "1.2352");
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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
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
    // Once the layouts have settled, as the user sees it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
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
