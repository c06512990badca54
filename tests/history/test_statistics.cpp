// Statistics of a span against a direct computation over every reading
// (spans that start and end inside level blocks, overloads, gaps, a range
// change inside the span, one reading, none), the charge of a current by
// hand, and the derived lane against values worked out by hand.
#include "history/derived_series.h"
#include "history/statistics.h"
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

constexpr std::int64_t kStart = 1774900000000;

// Every figure straight from the readings, the way a person would count them.
SpanStatistics direct(const Series &s, std::int64_t fromMs, std::int64_t toMs,
                      const std::vector<TimeGap> &portGaps)
{
    SpanStatistics d;
    d.quantity = s.quantity();
    std::vector<std::size_t> inSpan;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s.time(i) >= fromMs && s.time(i) <= toMs)
            inSpan.push_back(i);
    double sum = 0;
    for (const std::size_t i : inSpan) {
        if (s.isOverload(i)) {
            ++d.overloads;
            continue;
        }
        ++d.count;
        sum += s.value(i);
        if (!d.min || s.value(i) < d.min->value)
            d.min = ReadingAt{s.value(i), s.number(i), s.time(i)};
        if (!d.max || s.value(i) > d.max->value)
            d.max = ReadingAt{s.value(i), s.number(i), s.time(i)};
        if (!d.firstMs)
            d.firstMs = s.time(i);
        d.lastMs = s.time(i);
    }
    if (d.count > 0)
        d.mean = sum / static_cast<double>(d.count);
    if (d.count > 1) {
        double squares = 0;
        for (const std::size_t i : inSpan)
            if (!s.isOverload(i))
                squares += (s.value(i) - *d.mean) * (s.value(i) - *d.mean);
        d.stddev = std::sqrt(squares / static_cast<double>(d.count - 1));
    }
    if (s.quantity() == "A") {
        // Consecutive readings of the session both in the span, both with a
        // value, at most 10 s apart, the port not lost between them.
        double ampereMs = 0;
        for (std::size_t k = 1; k < inSpan.size(); ++k) {
            const std::size_t i = inSpan[k];
            const std::size_t h = inSpan[k - 1];
            if (h + 1 != i || s.isOverload(i) || s.isOverload(h))
                continue;
            if (s.number(i) != s.number(h) + 1) // another quantity in between
                continue;
            if (s.time(i) - s.time(h) > kSilenceMs)
                continue;
            bool lost = false;
            for (const TimeGap &g : portGaps)
                lost = lost || (g.fromMs >= s.time(h) && g.fromMs <= s.time(i));
            if (lost)
                continue;
            ampereMs += static_cast<double>(s.time(i) - s.time(h)) * (s.value(i) + s.value(h)) / 2;
        }
        d.chargeAh = ampereMs / 3600000.0;
    }
    return d;
}

void expectSame(const SpanStatistics &got, const SpanStatistics &want)
{
    EXPECT_EQ(got.quantity, want.quantity);
    EXPECT_EQ(got.count, want.count);
    EXPECT_EQ(got.overloads, want.overloads);
    ASSERT_EQ(got.mean.has_value(), want.mean.has_value());
    if (want.mean) {
        EXPECT_NEAR(*got.mean, *want.mean, 1e-12 * (1 + std::fabs(*want.mean)));
    }
    ASSERT_EQ(got.stddev.has_value(), want.stddev.has_value());
    if (want.stddev) {
        EXPECT_NEAR(*got.stddev, *want.stddev, 1e-9 * (1 + *want.stddev));
    }
    EXPECT_EQ(got.min, want.min);
    EXPECT_EQ(got.max, want.max);
    EXPECT_EQ(got.firstMs, want.firstMs);
    EXPECT_EQ(got.lastMs, want.lastMs);
    ASSERT_EQ(got.chargeAh.has_value(), want.chargeAh.has_value());
    if (want.chargeAh) {
        EXPECT_NEAR(*got.chargeAh, *want.chargeAh, 1e-12 + 1e-9 * std::fabs(*want.chargeAh));
    }
}

TEST(Statistics, EveryFigureOfAnySpanEqualsADirectCount)
{
    const testing::GeneratedSession g = testing::generateSession(30000, kStart, 17000);
    const SessionData data = sessionOfFrames(g.rows, g.events);
    const Series &s = data.series().front();
    std::vector<TimeGap> portGaps;
    for (const TimeGap &gap : data.gaps())
        if (gap.kind == TimeGap::Kind::PortLost)
            portGaps.push_back(gap);
    std::mt19937 random(9);
    std::uniform_int_distribution<std::int64_t> at(s.time(0) - 5000, s.time(s.size() - 1) + 5000);
    std::vector<std::pair<std::int64_t, std::int64_t>> spans = {
        {s.time(0), s.time(s.size() - 1)},    // the whole session
        {s.time(17000), s.time(17000)},       // the spike alone
        {s.time(100) + 1, s.time(100) + 2},   // between two readings: nothing
        {s.time(11990), s.time(12010)},       // across the change to millivolts
        {s.time(8990), s.time(9010)},         // across the port lost
        {s.time(20990), s.time(21010)},       // across the silence
        {s.time(500) - 10, s.time(500) + 10}, // an overload alone
        {s.time(17) + 3, s.time(4131) - 3},   // ends inside blocks of every level
    };
    for (int i = 0; i < 200; ++i) {
        const std::int64_t a = at(random);
        const std::int64_t b = at(random);
        spans.emplace_back(std::min(a, b), std::max(a, b));
    }
    for (const auto &[from, to] : spans) {
        SCOPED_TRACE(std::to_string(from - s.time(0)) + " to " + std::to_string(to - s.time(0)));
        expectSame(statisticsBetween(s, from, to), direct(s, from, to, portGaps));
    }
    const SpanStatistics spike = statisticsBetween(s, s.time(17000), s.time(17000));
    EXPECT_EQ(spike.count, 1);
    EXPECT_FALSE(spike.stddev) << "no spread of a single reading";
    EXPECT_EQ(spike.durationMs(), 0);
    EXPECT_EQ(spike.max->number, 17001);
}

TEST(Statistics, TheChargeOfACurrentLeavesOutOverloadsGapsAndLostPorts)
{
    // Worked by hand: readings of a current every second, then the gaps.
    const auto amps = [](double a) {
        return testing::meterFrame(FunctionCode::HighCurrent, 0, static_cast<int>(a * 1000));
    };
    const std::vector<FrameRow> rows = {
        {kStart + 0, amps(1.0)},
        {kStart + 1000, amps(2.0)},                                              // 1.5 A s
        {kStart + 2000, amps(2.0)},                                              // 2 A s
        {kStart + 3000, testing::overloadedFrame(FunctionCode::HighCurrent, 0)}, // left out twice
        {kStart + 4000, amps(4.0)},
        {kStart + 6000, amps(2.0)},  // 6 A s
        {kStart + 20000, amps(2.0)}, // 14 s apart: left out
        {kStart + 21000, amps(3.0)}, // 2.5 A s, but the port was lost
        {kStart + 22000, amps(1.0)}, // 2 A s
    };
    std::vector<JournalEvent> events = {{kStart + 20500, {}, kPortLostEvent, {}},
                                        {kStart + 20800, {}, kPortBackEvent, {}}};
    const SessionData data = sessionOfFrames(rows, events);
    const Series &a = data.series().front();
    ASSERT_EQ(a.quantity(), "A");
    const SpanStatistics all = statisticsOf(a, 0, a.size());
    EXPECT_NEAR(*all.chargeAh, (1.5 + 2 + 6 + 2) / 3600.0, 1e-15);
    EXPECT_EQ(all.overloads, 1);
    EXPECT_EQ(all.count, 8);
    EXPECT_EQ(chargeText(*all.chargeAh), "3.194 mAh");
    // A span starting inside: the pair into its first reading is not counted.
    const SpanStatistics part = statisticsBetween(a, kStart + 1000, kStart + 6000);
    EXPECT_NEAR(*part.chargeAh, (2 + 6) / 3600.0, 1e-15);
    EXPECT_EQ(chargeText(2.5), "2.5000 Ah");
    // Other quantities have none.
    EXPECT_FALSE(
        statisticsOf(testing::sessionOfFrames({{kStart, voltsFrame(1)}}).series().front(), 0, 1)
            .chargeAh);
}

TEST(Statistics, TextAndJsonGiveEveryFigure)
{
    const testing::ScopedTimeZone zone("UTC");
    const SessionData data =
        sessionOfFrames({{kStart, voltsFrame(0.15, true)},
                         {kStart + 500, voltsFrame(1.5)},
                         {kStart + 1000, testing::overloadedFrame(FunctionCode::Voltage, 0)},
                         {kStart + 1500, voltsFrame(0.15)}});
    const SpanStatistics s = statisticsOf(data.series().front(), 0, 4);
    const std::string json = statisticsJson(s);
    EXPECT_EQ(json,
              "{\"quantity\":\"voltage\",\"unit\":\"V\",\"count\":3,\"overloads\":1,"
              "\"mean\":0.6,\"stddev\":0.779422863405995,"
              "\"min\":{\"value\":0.15,\"number\":1,\"time\":\"2026-03-30T19:46:40.000+00:00\"},"
              "\"max\":{\"value\":1.5,\"number\":2,\"time\":\"2026-03-30T19:46:40.500+00:00\"},"
              "\"first\":\"2026-03-30T19:46:40.000+00:00\","
              "\"last\":\"2026-03-30T19:46:41.500+00:00\",\"duration_s\":1.5}");
    const std::string text = statisticsText(s);
    EXPECT_NE(text.find("V (voltage)"), std::string::npos) << text;
    EXPECT_NE(text.find("mean        600.00 mV"), std::string::npos) << text;
    EXPECT_NE(text.find("min         150.00 mV at 2026-03-30 19:46:40.000 (#1)"), std::string::npos)
        << text;
    EXPECT_NE(text.find("overloads   1 (left out)"), std::string::npos) << text;
    EXPECT_NE(text.find("peak-peak   1.3500 V"), std::string::npos) << text;
}

// Frames of a voltage in the 22.000 V range and a current in the 22 A
// socket's 22.000 A range.
MeterFrame volts22(double volts)
{
    return testing::meterFrame(FunctionCode::Voltage, 1,
                               static_cast<int>(std::lround(volts * 1000)));
}

MeterFrame amps22(double amps)
{
    return testing::meterFrame(FunctionCode::HighCurrent, 0,
                               static_cast<int>(std::lround(amps * 1000)));
}

TEST(DerivedLane, TheSecondIsInterpolatedToTheFirstsTimesWhereBothAreNear)
{
    // Volts every second; amperes every 1.5 s, starting later, the port lost once.
    const SessionData voltsSession = sessionOfFrames({{kStart + 0, volts22(10)},
                                                      {kStart + 1000, volts22(12)},
                                                      {kStart + 2000, volts22(12)},
                                                      {kStart + 3000, volts22(11)},
                                                      {kStart + 4000, volts22(10)},
                                                      {kStart + 5000, volts22(10)},
                                                      {kStart + 9000, volts22(10)},
                                                      {kStart + 9500, volts22(8)}});
    const SessionData ampsSession = sessionOfFrames(
        {{kStart + 1500, amps22(1.0)},
         {kStart + 3000, amps22(2.0)},
         {kStart + 4500, amps22(2.5)},
         {kStart + 8000, amps22(1.0)},
         {kStart + 9500, amps22(0.5)}},
        {{kStart + 6000, {}, kPortLostEvent, {}}, {kStart + 7000, {}, kPortBackEvent, {}}});
    const Series &volts = voltsSession.series().front();
    const Series &amps = ampsSession.series().front();
    ASSERT_TRUE(amps.breaksBefore(3));
    DerivedSeries power(DerivedOperation::Multiply, volts, amps);
    power.update(true);
    const Series &w = power.series();
    EXPECT_EQ(w.quantity(), "W");
    // Hand-worked: 0 s no amps before it; 1 s amps only after (1.5 s): none;
    // 2 s between 1.5 s (1.0) and 3 s (2.0): 1.333.. A x 12 V; 3 s exactly
    // 2 A x 11 V; 4 s between 3 s and 4.5 s: 2.333.. A x 10 V; 5 s: 4.5 s is
    // 0.5 s before, 8 s is 3 s after and across the port lost: none; 9 s: 8 s
    // is 1 s before and 9.5 s 0.5 s after: 0.666.. A x 10 V; 9.5 s exactly
    // 0.5 A x 8 V.
    const std::vector<std::pair<std::int64_t, double>> expected = {{2000, 12 * (1.0 + 1.0 / 3)},
                                                                   {3000, 22.0},
                                                                   {4000, 10 * (2.0 + 1.0 / 3)},
                                                                   {9000, 10 * (1.0 - 0.5 / 1.5)},
                                                                   {9500, 4.0}};
    ASSERT_EQ(w.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(w.time(i), kStart + expected[i].first) << i;
        EXPECT_NEAR(w.value(i), expected[i].second, 1e-12) << i;
    }
    EXPECT_EQ(w.number(1), 4) << "the first lane's number";
    // Joined where consecutive readings of the first gave them.
    EXPECT_TRUE(w.breaksBefore(0));
    EXPECT_FALSE(w.breaksBefore(1));
    EXPECT_FALSE(w.breaksBefore(2));
    EXPECT_TRUE(w.breaksBefore(3));
    EXPECT_FALSE(w.breaksBefore(4));
    // Its statistics are like any lane's.
    const SpanStatistics stats = statisticsOf(w, 0, w.size());
    EXPECT_EQ(stats.count, 5);
    EXPECT_NEAR(stats.max->value, 10 * (2.0 + 1.0 / 3), 1e-12);
    EXPECT_EQ(stats.max->number, 5);

    // Resistance: volts over amperes.
    DerivedSeries ohms(DerivedOperation::Divide, volts, amps);
    ohms.update(true);
    EXPECT_EQ(ohms.series().quantity(), "\u03A9");
    EXPECT_NEAR(ohms.series().value(1), 5.5, 1e-12);
}

TEST(DerivedLane, WithoutOverlapThereIsNothingAndOverloadsStayOverloads)
{
    const SessionData early = sessionOfFrames(
        {{kStart, volts22(1)}, {kStart + 1000, volts22(1)}, {kStart + 2000, volts22(1)}});
    const SessionData late =
        sessionOfFrames({{kStart + 10000, amps22(1)}, {kStart + 11000, amps22(1)}});
    DerivedSeries none(DerivedOperation::Multiply, early.series().front(), late.series().front());
    none.update(true);
    EXPECT_TRUE(none.series().empty());

    const SessionData volts =
        sessionOfFrames({{kStart, volts22(2)},
                         {kStart + 1000, testing::overloadedFrame(FunctionCode::Voltage, 1)},
                         {kStart + 2000, volts22(2)}});
    const SessionData amps =
        sessionOfFrames({{kStart, amps22(1)},
                         {kStart + 1000, amps22(1)},
                         {kStart + 2000, testing::overloadedFrame(FunctionCode::HighCurrent, 0)}});
    DerivedSeries power(DerivedOperation::Multiply, volts.series().front(), amps.series().front());
    power.update(true);
    ASSERT_EQ(power.series().size(), 3u);
    EXPECT_FALSE(power.series().isOverload(0));
    EXPECT_TRUE(power.series().isOverload(1));
    EXPECT_TRUE(power.series().isOverload(2));
    EXPECT_EQ(statisticsOf(power.series(), 0, 3).overloads, 2);
}

TEST(DerivedLane, ProductsAndQuotientsAreNamedByWhatTheyAre)
{
    using Op = DerivedOperation;
    struct Case {
        Op op;
        const char *first;
        const char *second;
        const char *quantity;
    };
    const Case cases[] = {
        {Op::Multiply, "V", "A", "W"},       {Op::Multiply, "A", "V", "W"},
        {Op::Divide, "V", "A", "\u03A9"},    {Op::Divide, "V", "\u03A9", "A"},
        {Op::Multiply, "A", "\u03A9", "V"},  {Op::Multiply, "\u03A9", "A", "V"},
        {Op::Multiply, "A", "A", "A\u00B2"}, {Op::Multiply, "V", "Hz", "V\u00B7Hz"},
        {Op::Divide, "A", "V", "A/V"},       {Op::Divide, "V", "V", "V/V"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(derivedQuantity(c.op, c.first, c.second), c.quantity)
            << c.first << (c.op == Op::Multiply ? " x " : " / ") << c.second;
}

TEST(DerivedLane, ItsValuesCarryTheFinerResolutionOfItsLanes)
{
    // The decimals of a lane are those the meter showed, in the base unit:
    // 2.2000 V four, 220.00 mV as volts five, 2.000 A three.
    struct Case {
        std::vector<testing::FrameRow> rows;
        std::optional<int> decimals;
    };
    const Case lanes[] = {
        {{{kStart, testing::voltsFrame(1.2345)}, {kStart + 500, testing::voltsFrame(1.2)}}, 4},
        {{{kStart, testing::voltsFrame(1.2)}, {kStart + 500, testing::voltsFrame(0.15, true)}}, 5},
        {{{kStart, amps22(2.003)}}, 3},
        {{{kStart, testing::overloadedFrame(FunctionCode::Voltage, 0)}}, std::nullopt},
    };
    for (const Case &c : lanes)
        EXPECT_EQ(sessionOfFrames(c.rows).series().front().decimals(), c.decimals);

    const std::pair<double, int> rounded[] = {{2.47270351, 4}, {0.000123456, 6}, {1234567.0, -3}};
    const double expected[] = {2.4727, 0.000123, 1235000.0};
    for (std::size_t i = 0; i < std::size(rounded); ++i)
        EXPECT_DOUBLE_EQ(roundedToDecimals(rounded[i].first, rounded[i].second), expected[i]);

    const SessionData volts = sessionOfFrames(
        {{kStart, testing::voltsFrame(1.2345)}, {kStart + 1000, testing::voltsFrame(1.2351)}});
    const SessionData amps =
        sessionOfFrames({{kStart - 300, amps22(2.003)}, {kStart + 1300, amps22(2.011)}});
    DerivedSeries power(DerivedOperation::Multiply, volts.series().front(), amps.series().front());
    power.update(true);
    EXPECT_EQ(power.series().decimals(), 4);
}

TEST(DerivedLane, ALiveSecondLaneIsWaitedForThenTakenIn)
{
    SessionData volts;
    SessionData amps;
    for (int i = 0; i < 4; ++i)
        testing::appendFrame(volts, kStart + i * 1000, volts22(10));
    testing::appendFrame(amps, kStart, amps22(1));
    testing::appendFrame(amps, kStart + 1500, amps22(2));
    volts.updateLevels();
    amps.updateLevels();
    DerivedSeries power(DerivedOperation::Multiply, volts.series().front(), amps.series().front());
    power.update(false);
    // 0 s and 1 s are settled; 2 s and 3 s wait for the amperes after them.
    ASSERT_EQ(power.series().size(), 2u);
    EXPECT_NEAR(power.series().value(1), 10 * (1 + 1.0 / 1.5), 1e-12);
    testing::appendFrame(amps, kStart + 2500, amps22(4));
    amps.updateLevels();
    power.update(false);
    ASSERT_EQ(power.series().size(), 3u);
    EXPECT_NEAR(power.series().value(2), 10 * 3.0, 1e-12);
    EXPECT_FALSE(power.series().breaksBefore(2));
    // The amperes' session ends: 3 s has none after it within reach.
    power.update(true);
    EXPECT_EQ(power.series().size(), 3u);
}

} // namespace
} // namespace ampertrace
