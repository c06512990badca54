// Levels against a direct computation over every reading: any span (ends
// inside blocks, one reading, none), overloads, breaks, a series that grows.
#include "history/series.h"
#include "tests/history/history_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace ampertrace
{
namespace
{

using testing::FrameRow;
using testing::sessionOfFrames;
using testing::voltsFrame;

// Every figure of [first, last) straight from the readings.
SpanSummary directSummary(const Series &s, std::size_t first, std::size_t last)
{
    SpanSummary d;
    double sum = 0;
    for (std::size_t i = first; i < last; ++i) {
        if (s.isOverload(i)) {
            ++d.overloads;
            d.overloadsBelow += s.isOverloadBelow(i);
            continue;
        }
        ++d.count;
        sum += s.value(i);
        if (d.minAt == SpanSummary::kNone || s.value(i) < d.min) {
            d.min = s.value(i);
            d.minAt = i;
        }
        if (d.maxAt == SpanSummary::kNone || s.value(i) > d.max) {
            d.max = s.value(i);
            d.maxAt = i;
        }
        if (i > 0 && i > first && !s.breaksBefore(i) && !s.isOverload(i - 1))
            d.charge +=
                static_cast<double>(s.time(i) - s.time(i - 1)) * (s.value(i) + s.value(i - 1)) / 2;
    }
    if (d.count > 0) {
        d.mean = sum / static_cast<double>(d.count);
        for (std::size_t i = first; i < last; ++i)
            if (!s.isOverload(i))
                d.m2 += (s.value(i) - d.mean) * (s.value(i) - d.mean);
    }
    return d;
}

void expectSameFigures(const SpanSummary &levels, const SpanSummary &direct, const Series &s,
                       std::size_t first, std::size_t last)
{
    SCOPED_TRACE("span " + std::to_string(first) + " to " + std::to_string(last));
    EXPECT_EQ(levels.count, direct.count);
    EXPECT_EQ(levels.overloads, direct.overloads);
    EXPECT_EQ(levels.overloadsBelow, direct.overloadsBelow);
    if (direct.count == 0) {
        EXPECT_EQ(levels.minAt, SpanSummary::kNone);
        return;
    }
    EXPECT_NEAR(levels.mean, direct.mean, 1e-12);
    EXPECT_NEAR(levels.m2, direct.m2, 1e-9 * (1 + direct.m2));
    EXPECT_EQ(levels.min, direct.min);
    EXPECT_EQ(levels.max, direct.max);
    EXPECT_EQ(levels.minAt, direct.minAt);
    EXPECT_EQ(levels.maxAt, direct.maxAt);
    // The charge leaves out the pair into the span's first reading.
    const double charge = levels.charge - trapezoidBefore(s.raw(), first);
    EXPECT_NEAR(charge, direct.charge, 1e-9 * (1 + std::fabs(direct.charge)));
}

// Readings from frames: values repeat (so the first of equal extremes
// counts), with overloads (OL and -OL), silences and a range change.
std::vector<FrameRow> mixedRows(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> step(0, 19);
    std::vector<FrameRow> rows;
    std::int64_t t = 1774900000000;
    for (std::size_t i = 0; i < count; ++i) {
        const int r = step(random);
        t += r == 0 ? 15000 : 500; // now and then a silence: a break
        MeterFrame frame;
        if (r == 1)
            frame = testing::overloadedFrame(FunctionCode::Voltage, 0, i % 2 == 0, 12345);
        else if (r == 2)
            frame = voltsFrame(0.01 * (step(random) - 10), true); // millivolt range
        else
            frame = voltsFrame(0.01 * (step(random) - 8));
        rows.push_back({t, frame});
    }
    return rows;
}

TEST(Levels, EverySpanEqualsADirectComputation)
{
    const SessionData data = sessionOfFrames(mixedRows(5000, 11));
    ASSERT_EQ(data.series().size(), 1u);
    const Series &s = data.series().front();
    ASSERT_GE(s.levels().levelCount(), 3u);
    std::mt19937 random(3);
    std::vector<std::pair<std::size_t, std::size_t>> spans = {
        {0, s.size()}, {0, 0},           {17, 17},
        {17, 18},      {0, 1},           {15, 17},
        {16, 32},      {255, 257},       {1, s.size() - 1},
        {4095, 4097},  {4096, s.size()}, {s.size() - 1, s.size()}};
    std::uniform_int_distribution<std::size_t> at(0, s.size());
    for (int i = 0; i < 300; ++i) {
        std::size_t a = at(random);
        std::size_t b = at(random);
        spans.emplace_back(std::min(a, b), std::max(a, b));
    }
    for (const auto &[first, last] : spans)
        expectSameFigures(s.summarize(first, last), directSummary(s, first, last), s, first, last);
}

TEST(Levels, AGrowingSeriesKeepsTheSameFiguresAsOneBuiltAtOnce)
{
    const std::vector<FrameRow> rows = mixedRows(3000, 5);
    const SessionData whole = sessionOfFrames(rows);
    SessionData growing;
    std::int32_t number = 0;
    // Readings arrive in bursts of varying size, levels brought up after each.
    for (std::size_t i = 0; i < rows.size();) {
        const std::size_t burst = 1 + (i * 7) % 37;
        for (std::size_t k = 0; k < burst && i < rows.size(); ++k, ++i) {
            const Reading reading = decodeFrame(rows[i].frame);
            const std::string unit(reading.unitText.value_or("UNIT"));
            growing.append({++number, rows[i].utcMs, reading.value, unit, reading.valueText});
        }
        growing.updateLevels();
        const Series &s = growing.series().front();
        expectSameFigures(s.summarize(0, s.size()), directSummary(s, 0, s.size()), s, 0, s.size());
    }
    const Series &a = whole.series().front();
    const Series &b = growing.series().front();
    for (std::size_t first : {std::size_t{0}, std::size_t{100}, std::size_t{1234}}) {
        const SpanSummary grown = b.summarize(first, b.size());
        const SpanSummary once = a.summarize(first, a.size());
        EXPECT_EQ(grown.count, once.count);
        EXPECT_EQ(grown.overloads, once.overloads);
        EXPECT_EQ(grown.minAt, once.minAt);
        EXPECT_EQ(grown.maxAt, once.maxAt);
        EXPECT_NEAR(grown.mean, once.mean, 1e-12);
        EXPECT_NEAR(grown.charge, once.charge, 1e-6);
    }
}

TEST(Levels, SpreadStaysExactOverAMillionReadingsFarFromZero)
{
    // Two values around 2 V, a million times: a sum of squares loses the
    // spread in rounding; means and spreads combined per block keep it.
    std::vector<FrameRow> rows;
    rows.reserve(1000000);
    const MeterFrame low = voltsFrame(2.0001);
    const MeterFrame high = voltsFrame(2.0003);
    for (std::int32_t i = 0; i < 1000000; ++i)
        rows.push_back({1774900000000 + i * 500LL, i % 2 == 0 ? low : high});
    const SessionData data = sessionOfFrames(rows);
    const Series &s = data.series().front();
    const SpanSummary all = s.summarize(0, s.size());
    const double variance = all.m2 / static_cast<double>(all.count - 1);
    // Population variance 1e-8, sample variance n / (n - 1) of it.
    EXPECT_NEAR(std::sqrt(variance), std::sqrt(1e-8 * 1000000.0 / 999999.0), 1e-12);
    EXPECT_NEAR(all.mean, 2.0002, 1e-12);
}

} // namespace
} // namespace ampertrace
