#include "history/time_axis.h"

#include "history/local_time.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ampertrace
{

namespace
{

constexpr std::int64_t kSecondMs = 1000;
constexpr std::int64_t kMinuteMs = 60 * kSecondMs;
constexpr std::int64_t kHourMs = 60 * kMinuteMs;
constexpr std::int64_t kDayMs = 24 * kHourMs;

using Unit = TimeStep::Unit;

constexpr std::array<TimeStep, 34> kSteps{{
    {Unit::Millisecond, 1},   {Unit::Millisecond, 2},   {Unit::Millisecond, 5},
    {Unit::Millisecond, 10},  {Unit::Millisecond, 20},  {Unit::Millisecond, 50},
    {Unit::Millisecond, 100}, {Unit::Millisecond, 200}, {Unit::Millisecond, 500},
    {Unit::Second, 1},        {Unit::Second, 2},        {Unit::Second, 5},
    {Unit::Second, 10},       {Unit::Second, 15},       {Unit::Second, 30},
    {Unit::Minute, 1},        {Unit::Minute, 2},        {Unit::Minute, 5},
    {Unit::Minute, 10},       {Unit::Minute, 15},       {Unit::Minute, 30},
    {Unit::Hour, 1},          {Unit::Hour, 2},          {Unit::Hour, 3},
    {Unit::Hour, 6},          {Unit::Hour, 12},         {Unit::Day, 1},
    {Unit::Day, 2},           {Unit::Week, 1},          {Unit::Month, 1},
    {Unit::Month, 3},         {Unit::Month, 6},         {Unit::Year, 1},
    {Unit::Year, 10},
}};

int labelWidth(const TimeStep &step, const TimeLabelWidths &widths)
{
    switch (step.unit) {
    case Unit::Millisecond:
        return widths.milliseconds;
    case Unit::Second:
        return widths.seconds;
    case Unit::Minute:
    case Unit::Hour:
        return widths.minutes;
    case Unit::Day:
    case Unit::Week:
        return widths.dates;
    case Unit::Month:
        return widths.months;
    case Unit::Year:
        return widths.years;
    }
    return widths.dates;
}

// Where the offset from UTC changes in (fromMs, toMs]: the first moment of each new offset.
std::vector<std::int64_t> offsetChanges(std::int64_t fromMs, std::int64_t toMs)
{
    std::vector<std::int64_t> changes;
    // Changes are months apart: samples every six hours find each one, and
    // halving finds its second.
    constexpr std::int64_t kSample = 6 * kHourMs;
    std::int64_t at = fromMs;
    std::int64_t offset = utcOffsetMs(at);
    while (at < toMs) {
        const std::int64_t next = std::min(toMs, at + kSample);
        const std::int64_t nextOffset = utcOffsetMs(next);
        if (nextOffset != offset) {
            std::int64_t lo = at;   // old offset
            std::int64_t hi = next; // new offset
            while (hi - lo > 1) {
                const std::int64_t mid = lo + (hi - lo) / 2;
                (utcOffsetMs(mid) == offset ? lo : hi) = mid;
            }
            changes.push_back(hi);
            offset = nextOffset;
        }
        at = next;
    }
    return changes;
}

// Rounds `value` up to the next multiple of `step` (step > 0), for any sign.
std::int64_t roundUp(std::int64_t value, std::int64_t step)
{
    std::int64_t rest = value % step;
    if (rest < 0)
        rest += step;
    return rest == 0 ? value : value + (step - rest);
}

std::string tickLabel(std::int64_t utcMs, const TimeStep &step)
{
    switch (step.unit) {
    case Unit::Millisecond:
        return localClockText(utcMs, ClockPrecision::Milliseconds);
    case Unit::Second:
        return localClockText(utcMs, ClockPrecision::Seconds);
    case Unit::Minute:
    case Unit::Hour:
        return localClockText(utcMs, ClockPrecision::Minutes);
    case Unit::Day:
    case Unit::Week:
        return localDateText(utcMs);
    case Unit::Month: {
        const LocalTime t = localTimeOf(utcMs);
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d", t.year, t.month);
        return text;
    }
    case Unit::Year:
        return std::to_string(localTimeOf(utcMs).year);
    }
    return {};
}

// Ticks of steps that are a whole number of milliseconds of the local clock
// (up to weeks): within each stretch of one offset from UTC, the moments
// whose local time is a multiple of the step.
std::vector<std::int64_t> fixedStepTicks(std::int64_t fromMs, std::int64_t toMs,
                                         std::int64_t stepMs, std::int64_t anchorMs)
{
    std::vector<std::int64_t> ticks;
    std::vector<std::int64_t> bounds{fromMs};
    for (const std::int64_t change : offsetChanges(fromMs, toMs))
        bounds.push_back(change);
    bounds.push_back(toMs + 1);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const std::int64_t offset = utcOffsetMs(bounds[i]);
        // local = utc + offset; a tick where local - anchor is a multiple of the step.
        std::int64_t local = roundUp(bounds[i] + offset - anchorMs, stepMs) + anchorMs;
        for (; local - offset < bounds[i + 1]; local += stepMs)
            ticks.push_back(local - offset);
    }
    return ticks;
}

// Ticks of months and years: the first of a month at local midnight.
std::vector<std::int64_t> calendarTicks(std::int64_t fromMs, std::int64_t toMs, int months)
{
    std::vector<std::int64_t> ticks;
    const LocalTime start = localTimeOf(fromMs);
    int index = start.year * 12 + (start.month - 1);
    index -= ((index % months) + months) % months;
    for (;; index += months) {
        const std::optional<std::int64_t> at = utcOfLocal(index / 12, index % 12 + 1, 1);
        if (!at)
            break;
        if (*at > toMs)
            break;
        if (*at >= fromMs)
            ticks.push_back(*at);
    }
    return ticks;
}

} // namespace

std::int64_t TimeStep::nominalMs() const
{
    switch (unit) {
    case Unit::Millisecond:
        return count;
    case Unit::Second:
        return count * kSecondMs;
    case Unit::Minute:
        return count * kMinuteMs;
    case Unit::Hour:
        return count * kHourMs;
    case Unit::Day:
        return count * kDayMs;
    case Unit::Week:
        return count * 7 * kDayMs;
    case Unit::Month:
        return count * 30 * kDayMs;
    case Unit::Year:
        return count * 365 * kDayMs;
    }
    return count;
}

TimeStep chooseTimeStep(std::int64_t spanMs, int widthPx, const TimeLabelWidths &widths)
{
    if (spanMs <= 0 || widthPx <= 0)
        return kSteps.front();
    for (const TimeStep &step : kSteps) {
        // Pixels between two ticks of this step.
        const double apart =
            static_cast<double>(step.nominalMs()) * widthPx / static_cast<double>(spanMs);
        if (apart >= labelWidth(step, widths))
            return step;
    }
    return kSteps.back();
}

std::vector<TimeTick> timeTicks(std::int64_t fromMs, std::int64_t toMs, const TimeStep &step)
{
    std::vector<std::int64_t> moments;
    // A step far too fine for the span gives no ticks rather than millions.
    constexpr std::int64_t kMostTicks = 10000;
    if (toMs < fromMs || (toMs - fromMs) / step.nominalMs() > kMostTicks)
        return {};
    switch (step.unit) {
    case Unit::Month:
        moments = calendarTicks(fromMs, toMs, step.count);
        break;
    case Unit::Year:
        moments = calendarTicks(fromMs, toMs, 12 * step.count);
        break;
    case Unit::Week:
        // 1970-01-05 was a Monday.
        moments = fixedStepTicks(fromMs, toMs, step.nominalMs(), 4 * kDayMs);
        break;
    default:
        moments = fixedStepTicks(fromMs, toMs, step.nominalMs(), 0);
        break;
    }
    std::vector<TimeTick> ticks;
    ticks.reserve(moments.size());
    const bool clockLabels = step.nominalMs() < kDayMs;
    const bool crossesMidnight = localDateText(fromMs) != localDateText(toMs);
    // Changes of the offset near enough to the span for a tick in it to
    // lie within their length of them (a change is at most a few hours).
    struct Change {
        std::int64_t atMs;
        std::int64_t lengthMs;
    };
    std::vector<Change> changes;
    if (clockLabels && !moments.empty())
        for (const std::int64_t at : offsetChanges(fromMs - kDayMs, toMs + kDayMs))
            changes.push_back({at, std::llabs(utcOffsetMs(at) - utcOffsetMs(at - 1))});
    std::string previousDate;
    for (const std::int64_t at : moments) {
        TimeTick tick{at, tickLabel(at, step), {}, false, false};
        // The clock repeats the hour after a change back and skips the one
        // before a change forward: its times there say which offset they are in.
        for (const Change &change : changes)
            if (at >= change.atMs - change.lengthMs && at < change.atMs + change.lengthMs) {
                tick.label += " " + utcOffsetText(localTimeOf(at).offsetSeconds);
                tick.offsetShown = true;
                break;
            }
        if (clockLabels && crossesMidnight) {
            std::string date = localDateText(at);
            if (date != previousDate) {
                tick.newDay = !previousDate.empty();
                tick.dateLabel = date;
            }
            previousDate = std::move(date);
        }
        ticks.push_back(std::move(tick));
    }
    return ticks;
}

std::string utcOffsetText(long offsetSeconds)
{
    // Offsets lie within a day: two digits of hours.
    const int minutes = static_cast<int>(std::min(std::labs(offsetSeconds) / 60, 24L * 60 - 1));
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d:%02d", offsetSeconds < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return text;
}

std::vector<std::optional<int>> placeAxisTexts(const std::vector<AxisText> &texts, int left,
                                               int right, int gap)
{
    std::vector<std::optional<int>> placed(texts.size());
    std::vector<std::size_t> kept; // indices of the texts kept so far, in order
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const AxisText &text = texts[i];
        // Centred under its tick, then moved in from either edge; a text
        // wider than the room starts at the left edge.
        int start = static_cast<int>(std::lround(text.centre - text.width / 2.0));
        start = std::max(left, std::min(start, right - text.width));
        const auto touches = [&](std::size_t before) {
            return start < *placed[before] + texts[before].width + gap;
        };
        while (!kept.empty() && touches(kept.back()) && text.prevails &&
               !texts[kept.back()].prevails) {
            placed[kept.back()].reset();
            kept.pop_back();
        }
        if (!kept.empty() && touches(kept.back()))
            continue;
        placed[i] = start;
        kept.push_back(i);
    }
    return placed;
}

} // namespace ampertrace
