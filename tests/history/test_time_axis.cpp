// The time axis in a time zone of the test's own: steps for spans from a
// second to weeks, ticks at round local times across midnight and across
// both changes of daylight saving, the texts of moments and spans, and the
// ends of a span as typed.
#include "history/local_time.h"
#include "history/time_argument.h"
#include "history/time_axis.h"
#include "tests/history/history_test_support.h"

#include <gtest/gtest.h>

namespace ampertrace
{
namespace
{

using testing::ScopedTimeZone;
using Unit = TimeStep::Unit;

std::int64_t berlin(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return *utcOfLocal(y, mo, d, h, mi, s, ms);
}

std::vector<std::string> labels(const std::vector<TimeTick> &ticks)
{
    std::vector<std::string> out;
    for (const TimeTick &t : ticks)
        out.push_back(t.label);
    return out;
}

TEST(TimeAxis, StepsGrowWithTheSpanFromMillisecondsToWeeks)
{
    struct Case {
        std::int64_t spanMs;
        TimeStep expected;
    };
    // 1200 pixels with the default label widths.
    const Case cases[] = {
        {50, {Unit::Millisecond, 5}},       {1000, {Unit::Millisecond, 100}},
        {10000, {Unit::Second, 1}},         {60000, {Unit::Second, 5}},
        {3600000, {Unit::Minute, 5}},       {86400000, {Unit::Hour, 1}},
        {6 * 86400000LL, {Unit::Hour, 6}},  {21 * 86400000LL, {Unit::Day, 2}},
        {60 * 86400000LL, {Unit::Week, 1}}, {400 * 86400000LL, {Unit::Month, 1}},
    };
    for (const Case &c : cases) {
        const TimeStep step = chooseTimeStep(c.spanMs, 1200);
        EXPECT_EQ(step, c.expected) << c.spanMs;
        // Ticks of the chosen step never crowd: each text fits its room.
        const double apart =
            static_cast<double>(step.nominalMs()) * 1200 / static_cast<double>(c.spanMs);
        EXPECT_GE(apart, 45.0) << c.spanMs;
    }
}

TEST(TimeAxis, TicksSitAtRoundLocalTimesWithTheDateWhereTheDayChanges)
{
    const ScopedTimeZone zone("Europe/Berlin");
    // 23:59:58.5 to 00:00:01.2 across midnight, half-second ticks.
    const std::int64_t from = berlin(2026, 6, 10, 23, 59, 58, 500);
    const std::vector<TimeTick> ticks =
        timeTicks(from, from + 2700, TimeStep{Unit::Millisecond, 500});
    EXPECT_EQ(labels(ticks),
              (std::vector<std::string>{"23:59:58.500", "23:59:59.000", "23:59:59.500",
                                        "00:00:00.000", "00:00:00.500", "00:00:01.000"}));
    EXPECT_EQ(ticks[0].dateLabel, "2026-06-10");
    EXPECT_EQ(ticks[1].dateLabel, "");
    EXPECT_EQ(ticks[3].dateLabel, "2026-06-11");
    EXPECT_EQ(ticks[4].dateLabel, "");

    // Within one day no date under the ticks: the span's own text has it.
    const std::vector<TimeTick> morning =
        timeTicks(berlin(2026, 6, 10, 8, 7), berlin(2026, 6, 10, 9, 2), TimeStep{Unit::Minute, 15});
    EXPECT_EQ(labels(morning), (std::vector<std::string>{"08:15", "08:30", "08:45", "09:00"}));
    for (const TimeTick &t : morning)
        EXPECT_EQ(t.dateLabel, "");

    // Days and weeks: local midnights, weeks on Mondays.
    const std::vector<TimeTick> days =
        timeTicks(berlin(2026, 6, 10, 12), berlin(2026, 6, 13, 12), TimeStep{Unit::Day, 1});
    EXPECT_EQ(labels(days), (std::vector<std::string>{"2026-06-11", "2026-06-12", "2026-06-13"}));
    EXPECT_EQ(days[0].utcMs, berlin(2026, 6, 11));
    const std::vector<TimeTick> weeks =
        timeTicks(berlin(2026, 6, 1, 12), berlin(2026, 6, 30), TimeStep{Unit::Week, 1});
    EXPECT_EQ(labels(weeks),
              (std::vector<std::string>{"2026-06-08", "2026-06-15", "2026-06-22", "2026-06-29"}));
    const std::vector<TimeTick> months =
        timeTicks(berlin(2026, 1, 15), berlin(2026, 7, 2), TimeStep{Unit::Month, 3});
    EXPECT_EQ(labels(months), (std::vector<std::string>{"2026-04", "2026-07"}));
}

TEST(TimeAxis, AcrossTheChangesOfDaylightSavingTicksFollowTheWallClock)
{
    const ScopedTimeZone zone("Europe/Berlin");
    // Spring: 02:00 becomes 03:00 on 2026-03-29.
    const std::vector<TimeTick> spring =
        timeTicks(berlin(2026, 3, 29, 0, 30), berlin(2026, 3, 29, 5, 30), TimeStep{Unit::Hour, 1});
    // The hour either side of the skip says which offset it is in.
    EXPECT_EQ(labels(spring),
              (std::vector<std::string>{"01:00 +01:00", "03:00 +02:00", "04:00", "05:00"}));
    EXPECT_EQ(spring[1].utcMs - spring[0].utcMs, 3600000);
    // A six-hour step on that day: midnight, 06:00, 12:00, 18:00, five hours apart once.
    const std::vector<TimeTick> quarters =
        timeTicks(berlin(2026, 3, 28, 22), berlin(2026, 3, 29, 19), TimeStep{Unit::Hour, 6});
    EXPECT_EQ(labels(quarters), (std::vector<std::string>{"00:00", "06:00", "12:00", "18:00"}));
    EXPECT_EQ(quarters[0].dateLabel, "2026-03-29");
    EXPECT_EQ(quarters[1].utcMs - quarters[0].utcMs, 5 * 3600000);
    // Autumn: 03:00 becomes 02:00 on 2026-10-25; the hour from 02:00 comes twice.
    const std::int64_t autumnFrom = berlin(2026, 10, 25, 1, 30);
    const std::vector<TimeTick> autumn =
        timeTicks(autumnFrom, autumnFrom + 4 * 3600000, TimeStep{Unit::Hour, 1});
    EXPECT_EQ(labels(autumn),
              (std::vector<std::string>{"02:00 +02:00", "02:00 +01:00", "03:00", "04:00"}));
    for (std::size_t i = 1; i < autumn.size(); ++i)
        EXPECT_EQ(autumn[i].utcMs - autumn[i - 1].utcMs, 3600000);
    // Half hours: every time the clock shows twice carries its offset, the
    // times around it none.
    const std::vector<TimeTick> halves =
        timeTicks(autumnFrom, autumnFrom + 3 * 3600000, TimeStep{Unit::Minute, 30});
    EXPECT_EQ(labels(halves),
              (std::vector<std::string>{"01:30", "02:00 +02:00", "02:30 +02:00", "02:00 +01:00",
                                        "02:30 +01:00", "03:00", "03:30"}));
    // Seconds in the hour that comes twice, and far from any change none.
    const std::vector<TimeTick> seconds =
        timeTicks(berlin(2026, 10, 25, 2, 59, 58), berlin(2026, 10, 25, 2, 59, 58) + 2000,
                  TimeStep{Unit::Second, 1});
    EXPECT_EQ(labels(seconds),
              (std::vector<std::string>{"02:59:58 +02:00", "02:59:59 +02:00", "02:00:00 +01:00"}));
    for (const TimeTick &t :
         timeTicks(berlin(2026, 10, 24, 2), berlin(2026, 10, 24, 4), TimeStep{Unit::Minute, 30}))
        EXPECT_FALSE(t.offsetShown) << t.label;
    // Days around a change are 23 and 25 hours long; the ticks are midnights.
    const std::vector<TimeTick> days =
        timeTicks(berlin(2026, 3, 28, 12), berlin(2026, 3, 30, 12), TimeStep{Unit::Day, 1});
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[1].utcMs - days[0].utcMs, 23 * 3600000);
    EXPECT_EQ(localClockText(days[1].utcMs, ClockPrecision::Seconds), "00:00:00");
}

TEST(TimeAxis, OffsetsAreWrittenAsClockTexts)
{
    const std::pair<long, const char *> cases[] = {
        {7200, "+02:00"}, {3600, "+01:00"}, {0, "+00:00"}, {-16200, "-04:30"}, {19800, "+05:30"},
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(utcOffsetText(seconds), text) << seconds;
}

TEST(TimeAxis, TextsAlongTheAxisStayWholeAndApart)
{
    using Placed = std::vector<std::optional<int>>;
    struct Case {
        const char *what;
        std::vector<AxisText> texts;
        Placed expected;
    };
    // An axis from 0 to 600, texts 4 apart at least.
    const Case cases[] = {
        {"centred under their ticks", {{100, 40}, {300, 40}, {500, 40}}, {80, 280, 480}},
        {"the last tick at the right edge: moved in, whole", {{300, 60}, {598, 60}}, {270, 540}},
        {"the first tick at the left edge: moved in", {{1, 60}, {300, 60}}, {0, 270}},
        {"one that would touch the one before: left out",
         {{100, 60}, {140, 60}, {200, 60}},
         {70, std::nullopt, 170}},
        {"moved in at the edge onto the one before: left out",
         {{520, 60}, {595, 60}},
         {490, std::nullopt}},
        {"a new day's date pushes out the first tick's date",
         {{5, 70}, {60, 70, true}, {400, 70, true}},
         {std::nullopt, 25, 365}},
        {"two new days too close: the earlier one stays",
         {{100, 70, true}, {150, 70, true}},
         {65, std::nullopt}},
        {"wider than the axis: from the left edge", {{300, 700}}, {0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(placeAxisTexts(c.texts, 0, 600, 4), c.expected) << c.what;
}

TEST(TimeAxis, ZonesWithHalfHourOffsetsGetRoundLocalTimes)
{
    const ScopedTimeZone zone("Asia/Kolkata"); // UTC+05:30
    const std::int64_t from = *utcOfLocal(2026, 1, 5, 9, 10);
    const std::vector<TimeTick> ticks =
        timeTicks(from, from + 3 * 3600000, TimeStep{Unit::Hour, 1});
    EXPECT_EQ(labels(ticks), (std::vector<std::string>{"10:00", "11:00", "12:00"}));
}

TEST(LocalTime, TextsOfMomentsAndLengths)
{
    const ScopedTimeZone zone("Europe/Berlin");
    const std::int64_t at = berlin(2026, 3, 29, 3, 4, 5, 67);
    EXPECT_EQ(localDateTimeText(at, ClockPrecision::Milliseconds), "2026-03-29 03:04:05.067");
    EXPECT_EQ(localTimeOf(at).offsetSeconds, 7200);
    // A time the change skips is moved on by the hour; one that comes twice is its first.
    EXPECT_EQ(berlin(2026, 3, 29, 2, 30), berlin(2026, 3, 29, 3, 30));
    EXPECT_EQ(localTimeOf(berlin(2026, 10, 25, 2, 30)).offsetSeconds, 7200);
    EXPECT_FALSE(utcOfLocal(2026, 2, 30));
    const std::pair<std::int64_t, const char *> lengths[] = {
        {850, "850 ms"},          {12500, "12.500 s"},     {245000, "4 min 05 s"},
        {12000000, "3 h 20 min"}, {446400000, "5 d 04 h"},
    };
    for (const auto &[ms, text] : lengths)
        EXPECT_EQ(durationText(ms), text);
}

TEST(TimeArgument, IsoTimesLocalOrWithOffsetAndReadingNumbers)
{
    const ScopedTimeZone zone("Europe/Berlin");
    using Kind = TimeArgument::Kind;
    const std::int64_t utc = 1782000000000; // 2026-06-21T00:00:00Z
    struct Case {
        const char *text;
        std::optional<TimeArgument> expected;
    };
    const Case cases[] = {
        {"2026-06-21T00:00:00Z", TimeArgument{Kind::Time, utc}},
        {"2026-06-21T02:00:00+02:00", TimeArgument{Kind::Time, utc}},
        {"2026-06-20T19:30-0430", TimeArgument{Kind::Time, utc}},
        {"2026-06-21T02:00:00", TimeArgument{Kind::Time, utc}}, // local: CEST
        {"2026-06-21 02:00:00.250", TimeArgument{Kind::Time, utc + 250}},
        {"2026-06-21T02:00:00.5", TimeArgument{Kind::Time, utc + 500}},
        {"2026-06-21", TimeArgument{Kind::Time, utc - 2 * 3600000}},
        {"#1", TimeArgument{Kind::Number, 1}},
        {"#777777", TimeArgument{Kind::Number, 777777}},
        {"#", std::nullopt},
        {"#12a", std::nullopt},
        {"2026-06-31", std::nullopt},
        {"2026-6-21", std::nullopt},
        {"2026-06-21T25:00", std::nullopt},
        {"2026-06-21T02:00:00.1234", std::nullopt},
        {"2026-06-21T02:00+2", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseTimeArgument(c.text), c.expected) << c.text;
    EXPECT_EQ(parseTimeArgument("#5", false), std::nullopt);
}

} // namespace
} // namespace ampertrace
