// ampertrace-cli journal plot: the files checked by what they draw (an SVG's
// coordinates, a PNG's pixels) against the chart's own layout, and its
// failures, which leave no file behind.
#include "cli/journal_commands.h"
#include "history/file_painter.h"
#include "history/history_painter.h"
#include "history/local_time.h"
#include "log/stamp_clock.h"
#include "tests/history/history_test_support.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <set>
#include <sstream>

namespace ampertrace
{
namespace
{

using testing::HistoryFolder;

constexpr std::int64_t kStart = 1774900000000;

std::string localIso(std::int64_t utcMs)
{
    return localDateTimeText(utcMs, ClockPrecision::Milliseconds);
}

struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

CommandRun journalCommand(const std::vector<std::string> &args)
{
    std::ostringstream out;
    std::ostringstream err;
    const FixedStampClock clock({"2026-03-31", "12:00:00"});
    CommandRun run;
    run.status = runJournalCommand(args, out, err, clock);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// Every drawn line of the SVG in `colour`, as points, and every pixel-sized
// square filled with it (a column whose readings lie within one pixel).
std::vector<QPointF> linePoints(const std::string &svg, const QColor &colour)
{
    std::vector<QPointF> points;
    const QString text = QString::fromStdString(svg);
    // Each group names its stroke and fill; what it draws follows.
    const QRegularExpression group(QStringLiteral("<g ([^>]*)>(.*?)</g>"),
                                   QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpression polyline(QStringLiteral("points=\"([^\"]*)\""));
    const QRegularExpression square(
        QStringLiteral("<rect x=\"([-0-9.]+)\" y=\"([-0-9.]+)\" width=\"1\" height=\"1\""));
    const QString stroke = QStringLiteral("stroke=\"%1\"").arg(colour.name());
    const QString fill = QStringLiteral("fill=\"%1\"").arg(colour.name());
    for (auto g = group.globalMatch(text); g.hasNext();) {
        const QRegularExpressionMatch match = g.next();
        if (match.captured(1).contains(stroke))
            for (auto p = polyline.globalMatch(match.captured(2)); p.hasNext();)
                for (const QString &pair : p.next().captured(1).split(' ', Qt::SkipEmptyParts)) {
                    const QStringList xy = pair.split(',');
                    points.emplace_back(xy[0].toDouble(), xy[1].toDouble());
                }
        if (match.captured(1).contains(fill))
            for (auto r = square.globalMatch(match.captured(2)); r.hasNext();) {
                const QRegularExpressionMatch m = r.next();
                points.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
            }
    }
    return points;
}

std::string svgTexts(const std::string &svg)
{
    QString texts;
    const QRegularExpression text(QStringLiteral("<text[^>]*>([^<]*)</text>"));
    for (auto t = text.globalMatch(QString::fromStdString(svg)); t.hasNext();)
        texts += t.next().captured(1);
    return texts.toStdString();
}

class JournalPlot : public HistoryFolder
{
protected:
    void SetUp() override
    {
        HistoryFolder::SetUp();
        Journal journal;
        ASSERT_TRUE(journal.open(journalPath()));
        generated = testing::generateSession(30000, kStart, 21000);
        id = testing::writeGenerated(journal, generated);
    }

    // The chart the window would show for the whole session, laid out as the plot's is.
    ChartLayout expectedLayout(SessionLoad &load, ChartScene &scene, QSize size)
    {
        load = loadSession(journalPath(), id);
        EXPECT_TRUE(load);
        const Series &volts = load.data->series().front();
        scene.fromMs = load.data->firstMs();
        scene.toMs = load.data->lastMs();
        scene.lanes.push_back(laneOfSession(*load.data, volts));
        scene.header = sceneHeader(scene, {id});
        return layoutChart(scene, QRect(QPoint(0, 0), size));
    }

    testing::GeneratedSession generated;
    std::int64_t id = 0;
};

TEST_F(JournalPlot, TheSvgDrawsEveryColumnsRangeWithTheSpikeAtTheTop)
{
    const std::filesystem::path svg = m_folder / "night.svg";
    const CommandRun run = journalCommand(
        {"plot", std::to_string(id), "--svg", svg.string(), "--journal", journalPath().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = testing::readFile(svg);

    SessionLoad load;
    ChartScene scene;
    const ChartLayout layout = expectedLayout(load, scene, QSize(1200, 500));
    const LanePlot &lane = layout.lanes.front();
    const Series &volts = load.data->series().front();
    const std::vector<QPointF> points = linePoints(text, ChartColours::line());
    ASSERT_FALSE(points.empty());
    // The topmost drawn point is the spike, in its own column.
    const auto top = std::min_element(points.begin(), points.end(),
                                      [](QPointF a, QPointF b) { return a.y() < b.y(); });
    const double spikeY =
        valueToY(generated.spikeVolts, lane.axis.range, lane.plot.top(), lane.plot.bottom());
    EXPECT_NEAR(top->y(), spikeY, 0.6);
    EXPECT_EQ(top->x(), lane.plot.left() + columnOf(volts.time(generated.spikeAt), scene.fromMs,
                                                    scene.toMs, lane.plot.width()));
    // Every point lies inside the plot, and every column of the envelope is drawn.
    std::set<int> columns;
    for (const QPointF &p : points) {
        EXPECT_GE(p.x(), lane.plot.left());
        EXPECT_LE(p.x(), lane.plot.right());
        EXPECT_GE(p.y(), lane.plot.top());
        EXPECT_LE(p.y(), lane.plot.bottom());
        columns.insert(static_cast<int>(p.x()) - lane.plot.left());
    }
    std::size_t drawnColumns = 0;
    for (const TraceRun &r : lane.trace.runs)
        drawnColumns += r.columns.size();
    EXPECT_GE(columns.size(), drawnColumns);
    // The title names the session and the span.
    EXPECT_NE(text.find("<title>" + scene.header + "</title>"), std::string::npos) << scene.header;
}

TEST_F(JournalPlot, ThePngShowsTheSpikeTheGapsAndTheOverloads)
{
    const std::filesystem::path png = m_folder / "night.png";
    const CommandRun run = journalCommand({"plot", "last", "--png", png.string(), "--size",
                                           "900x400", "--journal", journalPath().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const QImage image(QString::fromStdString(png.string()));
    ASSERT_EQ(image.size(), QSize(900, 400));

    SessionLoad load;
    ChartScene scene;
    const ChartLayout layout = expectedLayout(load, scene, QSize(900, 400));
    const LanePlot &lane = layout.lanes.front();
    const Series &volts = load.data->series().front();
    const auto columnX = [&](std::int64_t t) {
        return lane.plot.left() +
               static_cast<int>(columnOf(t, scene.fromMs, scene.toMs, lane.plot.width()));
    };
    const auto isLine = [&](int x, int y) {
        return QColor(image.pixel(x, y)) == ChartColours::line();
    };
    // The spike's column is drawn up to the spike's row; the next highest
    // reading is far lower.
    const int spikeX = columnX(volts.time(generated.spikeAt));
    const int spikeY = static_cast<int>(std::lround(
        valueToY(generated.spikeVolts, lane.axis.range, lane.plot.top(), lane.plot.bottom())));
    EXPECT_TRUE(isLine(spikeX, spikeY));
    int highestElsewhere = lane.plot.bottom();
    for (int x = lane.plot.left() + 1; x < lane.plot.right(); ++x)
        if (std::abs(x - spikeX) > 2)
            for (int y = lane.plot.top() + 1; y < highestElsewhere; ++y)
                if (isLine(x, y))
                    highestElsewhere = y;
    EXPECT_GT(highestElsewhere, spikeY + 40);
    // The port lost and the silence are shaded, not drawn over.
    const std::vector<TimeGap> gaps = load.data->gaps();
    ASSERT_EQ(gaps.size(), 2u);
    for (const TimeGap &gap : gaps) {
        // The columns strictly between the readings on either side of the gap.
        const int before = columnX(volts.time(volts.firstAfter(gap.fromMs) - 1));
        const int after = columnX(volts.time(volts.firstAtOrAfter(gap.toMs)));
        ASSERT_GE(after - before, 4);
        for (int x = before + 1; x < after; ++x) {
            int shaded = 0;
            for (int y = lane.plot.top() + 8; y < lane.plot.bottom(); ++y) {
                EXPECT_FALSE(isLine(x, y)) << "no line through the gap at " << x << "," << y;
                const QColor c(image.pixel(x, y));
                shaded += c == ChartColours::gap() || c == QColor(0xc8, 0xc8, 0xc8);
            }
            EXPECT_GT(shaded, lane.plot.height() / 2) << x;
        }
    }
    // Overloads: red marks at the top edge, never a value.
    ASSERT_FALSE(lane.trace.overloadColumns.empty());
    for (const int column : lane.trace.overloadColumns) {
        bool red = false;
        for (int dx = -1; dx <= 1; ++dx)
            red = red || QColor(image.pixel(lane.plot.left() + column + dx, lane.plot.top() + 2)) ==
                             ChartColours::overload();
        EXPECT_TRUE(red) << column;
    }
}

TEST_F(JournalPlot, ASpanAndAQuantityOfTheirOwn)
{
    // A second session: volts then ohms; plot the ohms for a minute.
    Journal journal;
    ASSERT_TRUE(journal.open(journalPath()));
    testing::SessionMaker maker(journal, kStart);
    std::int64_t t = kStart;
    for (int i = 0; i < 100; ++i)
        maker.add(t += 500, testing::voltsFrame(1.0));
    for (int i = 0; i < 300; ++i)
        maker.add(t += 500, testing::meterFrame(FunctionCode::Resistance, 1, 10000 + i * 10));
    maker.end(t + 500);
    const testing::ScopedTimeZone zone("Europe/Berlin");
    const std::filesystem::path svg = m_folder / "ohms.svg";
    const CommandRun run =
        journalCommand({"plot", "last", "--svg", svg.string(), "--quantity", "ohm", "--from",
                        localIso(kStart + 60000), "--to", localIso(kStart + 120000), "--journal",
                        journalPath().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = testing::readFile(svg);
    EXPECT_NE(text.find("<title>Session " + std::to_string(maker.id()) + ": " +
                        spanText(kStart + 60000, kStart + 120000) + "</title>"),
              std::string::npos);
    // The texts drawn, run together (a Greek letter is a text element of its own).
    const std::string drawn = svgTexts(text);
    EXPECT_NE(drawn.find("k\u03A9"), std::string::npos) << "kilohms on the axis: " << drawn;
    EXPECT_NE(drawn.find(laneName(maker.id(), Series("\u03A9"), false)), std::string::npos)
        << drawn;
}

// -OL (the overload with the minus sign) lies beyond the low end: its mark
// stands at the bottom edge, an overload's at the top, whether the plot
// draws the readings themselves or each pixel column's range.
TEST_F(JournalPlot, ANegativeOverloadIsMarkedAtTheBottomEdgeAndAnOverloadAtTheTop)
{
    Journal journal;
    ASSERT_TRUE(journal.open(journalPath()));
    testing::SessionMaker maker(journal, kStart);
    const MeterFrame minus = testing::overloadedFrame(FunctionCode::Voltage, 1, true, 12022);
    const MeterFrame plus = testing::overloadedFrame(FunctionCode::Voltage, 1, false, 23110);
    std::vector<std::int64_t> minusAt;
    std::vector<std::int64_t> plusAt;
    std::int64_t t = kStart;
    for (int i = 0; i < 3000; ++i) {
        t += 500;
        if (i == 1000 || i == 1001 || i == 2500) {
            maker.add(t, minus);
            minusAt.push_back(t);
        } else if (i == 1500) {
            maker.add(t, plus);
            plusAt.push_back(t);
        } else {
            maker.add(t, testing::meterFrame(FunctionCode::Voltage, 1, 5000 + (i % 7) * 100));
        }
    }
    maker.end(t + 500);
    journal.close();

    const struct {
        const char *what;
        std::int64_t from, to; // 0: the whole session
    } views[] = {
        {"each column's range", 0, 0},
        {"the readings themselves", kStart + 990 * 500, kStart + 1510 * 500},
    };
    for (const auto &view : views) {
        SCOPED_TRACE(view.what);
        const std::filesystem::path png = m_folder / "marks.png";
        std::vector<std::string> args{"plot",   "last",    "--png",     png.string(),
                                      "--size", "900x400", "--journal", journalPath().string()};
        if (view.from != 0)
            args.insert(args.end(), {"--from", localIso(view.from), "--to", localIso(view.to)});
        const CommandRun run = journalCommand(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const QImage image(QString::fromStdString(png.string()));

        const SessionLoad load = loadSession(journalPath(), maker.id());
        ASSERT_TRUE(load);
        ChartScene scene;
        scene.fromMs = view.from != 0 ? view.from : load.data->firstMs();
        scene.toMs = view.from != 0 ? view.to : load.data->lastMs();
        scene.lanes.push_back(laneOfSession(*load.data, load.data->series().front()));
        scene.header = sceneHeader(scene, {maker.id()});
        const ChartLayout layout = layoutChart(scene, QRect(0, 0, 900, 400));
        const LanePlot &lane = layout.lanes.front();
        EXPECT_EQ(lane.trace.envelope, view.from == 0);
        const auto redNear = [&](std::int64_t at, int y) {
            const int x = lane.plot.left() + static_cast<int>(columnOf(at, scene.fromMs, scene.toMs,
                                                                       lane.plot.width()));
            for (int dx = -1; dx <= 1; ++dx)
                if (QColor(image.pixel(x + dx, y)) == ChartColours::overload())
                    return true;
            return false;
        };
        const int top = lane.plot.top() + 2;
        const int bottom = lane.plot.bottom() - 2;
        for (const std::int64_t at : minusAt) {
            if (at < scene.fromMs || at > scene.toMs)
                continue;
            EXPECT_TRUE(redNear(at, bottom)) << "-OL at the bottom edge, " << at;
            EXPECT_FALSE(redNear(at, bottom - 2))
                << "a bar along the edge, not a triangle like an alarm's, " << at;
            EXPECT_FALSE(redNear(at, top)) << "-OL never at the top edge, " << at;
        }
        for (const std::int64_t at : plusAt) {
            EXPECT_TRUE(redNear(at, top)) << "OL at the top edge";
            EXPECT_FALSE(redNear(at, top + 2)) << "a bar along the edge";
            EXPECT_FALSE(redNear(at, bottom)) << "OL never at the bottom edge";
        }
    }
}

TEST_F(JournalPlot, FailuresSaySoAndLeaveNoFile)
{
    const std::filesystem::path png = m_folder / "out.png";
    const std::string journal = journalPath().string();
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *says;
    };
    const Case cases[] = {
        {{"plot", "99", "--png", png.string(), "--journal", journal}, 1, "no session 99"},
        {{"plot", "1", "--png", png.string(), "--journal", journal, "--from", "2020-01-01T00:00Z",
          "--to", "2020-01-02T00:00Z"},
         1,
         "no reading"},
        {{"plot", "1", "--png", png.string(), "--journal", journal, "--quantity", "A"},
         1,
         "no reading of A"},
        {{"plot", "1", "--png", png.string(), "--journal", (m_folder / "none.db").string()},
         1,
         "no journal at"},
        {{"plot", "1", "--png", (m_folder / "no-folder" / "x.png").string(), "--journal", journal},
         1,
         "cannot write"},
        {{"plot", "1", "--journal", journal}, 2, "--svg"},
        {{"plot", "1", "--png", png.string(), "--size", "12x5", "--journal", journal}, 2, "--size"},
        {{"plot", "1", "--png", png.string(), "--from", "noon", "--journal", journal},
         2,
         "not a time"},
    };
    for (const Case &c : cases) {
        const CommandRun run = journalCommand(c.args);
        EXPECT_EQ(run.status, c.status) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(png)) << c.says;
    }
    // The program itself: the status and no file.
    QProcess process;
    process.start(QStringLiteral(AMPERTRACE_CLI_PROGRAM),
                  {"journal", "plot", "42", "--svg", QString::fromStdString(png.string()),
                   "--journal", QString::fromStdString(journal)});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("no session 42"));
    EXPECT_FALSE(std::filesystem::exists(png));
}

} // namespace
} // namespace ampertrace
