// The envelope of a view against a naive reading of every value, on a
// generated session with a single-reading spike that shows at every zoom.
#include "history/trace.h"
#include "tests/history/history_test_support.h"

#include <gtest/gtest.h>

#include <map>

namespace ampertrace
{
namespace
{

using testing::FrameRow;
using testing::generateSession;
using testing::sessionOfFrames;
using testing::voltsFrame;

struct NaiveColumn {
    double min = 0;
    double max = 0;
};

// Per run (counted by its first reading) and pixel column, the smallest and
// largest value of the readings in view, reading every one of them.
std::map<std::pair<std::size_t, int>, NaiveColumn> naiveEnvelope(const Series &s, std::int64_t from,
                                                                 std::int64_t to, int width)
{
    std::map<std::pair<std::size_t, int>, NaiveColumn> columns;
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s.breaksBefore(i))
            runStart = i;
        if (s.time(i) < from || s.time(i) > to || s.isOverload(i))
            continue;
        const int column = static_cast<int>(columnOf(s.time(i), from, to, width));
        const auto key = std::make_pair(runStart, column);
        auto found = columns.find(key);
        if (found == columns.end())
            columns[key] = {s.value(i), s.value(i)};
        else
            found->second = {std::min(found->second.min, s.value(i)),
                             std::max(found->second.max, s.value(i))};
    }
    return columns;
}

void expectEnvelopeIsNaive(const Series &s, std::int64_t from, std::int64_t to, int width)
{
    const Trace trace = traceOf(s, from, to, width);
    ASSERT_TRUE(trace.envelope);
    const auto naive = naiveEnvelope(s, from, to, width);
    std::size_t seen = 0;
    for (const TraceRun &run : trace.runs) {
        ASSERT_FALSE(run.columns.empty());
        // The run's first reading in view: find its run start in the series.
        std::size_t start = run.columns.front().minAt;
        while (start > 0 && !s.breaksBefore(start))
            --start;
        int previous = -1;
        for (const TraceColumn &c : run.columns) {
            EXPECT_GT(c.x, previous) << "columns in order";
            previous = c.x;
            const auto found = naive.find({start, c.x});
            ASSERT_NE(found, naive.end()) << "column " << c.x;
            EXPECT_EQ(c.min, found->second.min) << "column " << c.x;
            EXPECT_EQ(c.max, found->second.max) << "column " << c.x;
            EXPECT_EQ(s.value(c.minAt), c.min);
            EXPECT_EQ(s.value(c.maxAt), c.max);
            ++seen;
        }
    }
    EXPECT_EQ(seen, naive.size()) << "every column with readings is drawn";
}

class Envelope : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        generated = new testing::GeneratedSession(generateSession(60000, 1774900000000, 41234));
        data = new SessionData(sessionOfFrames(generated->rows, generated->events));
    }
    static void TearDownTestSuite()
    {
        delete data;
        delete generated;
    }
    static const Series &volts() { return data->series().front(); }

    static testing::GeneratedSession *generated;
    static SessionData *data;
};
testing::GeneratedSession *Envelope::generated = nullptr;
SessionData *Envelope::data = nullptr;

TEST_F(Envelope, EachColumnHoldsTheSmallestAndLargestReadingOfItsPixels)
{
    const Series &s = volts();
    ASSERT_EQ(data->series().size(), 1u) << "millivolts and volts are one quantity";
    const std::int64_t from = s.time(0);
    const std::int64_t to = s.time(s.size() - 1);
    for (const int width : {1, 7, 300, 1200, 1999}) {
        SCOPED_TRACE("width " + std::to_string(width));
        expectEnvelopeIsNaive(s, from, to, width);
    }
    // Views that start and end between readings and inside level blocks.
    expectEnvelopeIsNaive(s, from + 123457, to - 987653, 800);
    expectEnvelopeIsNaive(s, s.time(20000) + 17, s.time(29000) - 3, 640);
}

TEST_F(Envelope, TheSpikeShowsAtEveryZoom)
{
    const Series &s = volts();
    const std::size_t spike = generated->spikeAt;
    ASSERT_EQ(s.value(spike), generated->spikeVolts);
    const std::int64_t at = s.time(spike);
    std::int64_t span = s.time(s.size() - 1) - s.time(0);
    int zooms = 0;
    for (; span >= 1000; span /= 2, ++zooms) {
        // Off-centre, so that the spike's column moves about.
        const std::int64_t from = at - span / 3;
        const std::int64_t to = from + span;
        const int width = 1000;
        const Trace trace = traceOf(s, from, to, width);
        bool shown = false;
        for (const TraceRun &run : trace.runs) {
            for (const TraceColumn &c : run.columns)
                shown = shown || (c.max == generated->spikeVolts && c.maxAt == spike);
            for (const auto &line : run.lines)
                for (const TracePoint &p : line)
                    shown = shown || (p.at == spike && p.value == generated->spikeVolts);
        }
        EXPECT_TRUE(shown) << "span " << span << " ms";
        EXPECT_EQ(trace.inView.max, generated->spikeVolts) << "the axis reaches the spike";
        if (trace.envelope)
            expectEnvelopeIsNaive(s, from, to, width);
    }
    EXPECT_GE(zooms, 14);
}

TEST_F(Envelope, GapsAreNeverBridged)
{
    const Series &s = volts();
    const Trace trace = traceOf(s, s.time(0), s.time(s.size() - 1), 1500);
    // The port lost, the silence, and the stretch in between ranges is one
    // quantity: three runs, split where the journal paused.
    ASSERT_EQ(trace.runs.size(), 3u);
    const std::vector<TimeGap> gaps = data->gaps();
    ASSERT_EQ(gaps.size(), 2u);
    EXPECT_EQ(gaps[0].kind, TimeGap::Kind::PortLost);
    EXPECT_EQ(gaps[1].kind, TimeGap::Kind::Silence);
    for (std::size_t r = 0; r + 1 < trace.runs.size(); ++r) {
        const TraceColumn &lastOfRun = trace.runs[r].columns.back();
        const TraceColumn &firstOfNext = trace.runs[r + 1].columns.front();
        const TimeGap &gap = gaps[r];
        EXPECT_LE(s.time(lastOfRun.maxAt), gap.fromMs);
        EXPECT_GE(s.time(firstOfNext.minAt), gap.toMs);
    }
}

TEST(Trace, FewerReadingsThanPixelsAreDrawnThemselvesAndOverloadsSplitTheLine)
{
    std::vector<FrameRow> rows;
    const std::int64_t t0 = 1774900000000;
    for (int i = 0; i < 10; ++i)
        rows.push_back({t0 + i * 500LL, i == 4 ? testing::overloadedFrame(FunctionCode::Voltage, 0)
                                               : voltsFrame(0.1 * i)});
    const SessionData data = sessionOfFrames(rows);
    const Series &s = data.series().front();
    // Readings 2 to 7 in view; one beyond each edge is kept for the line.
    const Trace trace = traceOf(s, t0 + 1000, t0 + 3500, 500);
    ASSERT_FALSE(trace.envelope);
    EXPECT_EQ(trace.last - trace.first, 6u);
    ASSERT_EQ(trace.runs.size(), 1u);
    ASSERT_EQ(trace.runs[0].lines.size(), 2u);
    const auto &before = trace.runs[0].lines[0];
    const auto &after = trace.runs[0].lines[1];
    ASSERT_EQ(before.size(), 3u); // readings 1, 2 and 3, up to the overload
    EXPECT_EQ(before.front().at, 1u);
    EXPECT_DOUBLE_EQ(before.front().x, -100.0);
    EXPECT_DOUBLE_EQ(before[1].x, 0.0);
    EXPECT_EQ(before.back().at, 3u);
    EXPECT_EQ(after.front().at, 5u);
    EXPECT_EQ(after.back().at, 8u); // one past the right edge
    EXPECT_DOUBLE_EQ(after.back().x, 600.0);
    EXPECT_EQ(trace.overloadColumns, std::vector<int>{200});
    EXPECT_EQ(trace.inView.overloads, 1);
    EXPECT_DOUBLE_EQ(trace.inView.max, 0.7);
}

TEST(Trace, ColumnsSplitTheSpanExactly)
{
    // Ten pixels over 1000 ms: 100 ms each, the last moment in the last column.
    const std::int64_t from = 5000;
    for (const auto &[t, column] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {5000, 0}, {5099, 0}, {5100, 1}, {5999, 9}, {6000, 9}, {4999, -1}})
        EXPECT_EQ(columnOf(t, from, 6000, 10), column) << t;
    for (std::int64_t c = 0; c < 10; ++c)
        EXPECT_EQ(columnOf(columnStart(c, from, 6000, 10), from, 6000, 10), c);
    // Spans that do not divide evenly: every moment lands where its start says.
    for (std::int64_t t = 0; t <= 997; ++t) {
        const std::int64_t c = columnOf(t, 0, 997, 13);
        ASSERT_GE(t, columnStart(c, 0, 997, 13));
        if (c < 12) {
            ASSERT_LT(t, columnStart(c + 1, 0, 997, 13));
        }
    }
}

} // namespace
} // namespace ampertrace
