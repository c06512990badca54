// The time axis: round steps from a millisecond to years, chosen for the
// span and the width in view, and the ticks of a step at round local
// wall-clock times (whole hours of the local clock across a change of
// daylight saving, midnights for days, Mondays for weeks), with their texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ampertrace
{

struct TimeStep {
    enum class Unit { Millisecond, Second, Minute, Hour, Day, Week, Month, Year };
    Unit unit = Unit::Second;
    int count = 1;
    // Its usual length (a month as 30 days), to compare steps with spans.
    std::int64_t nominalMs() const;

    friend bool operator==(const TimeStep &, const TimeStep &) = default;
};

// How wide the tick texts of each kind are, in pixels, gaps included.
struct TimeLabelWidths {
    int milliseconds = 90; // "02:30:05.250"
    int seconds = 70;      // "02:30:05"
    int minutes = 50;      // "02:30"
    int dates = 85;        // "2026-03-29"
    int months = 65;       // "2026-03"
    int years = 45;        // "2026"
};

// The smallest step whose ticks are at least as far apart as their texts
// are wide, for `spanMs` over `widthPx` pixels.
TimeStep chooseTimeStep(std::int64_t spanMs, int widthPx, const TimeLabelWidths &widths = {});

struct TimeTick {
    std::int64_t utcMs = 0;
    std::string label;     // the clock time, or the date for steps of days and more
    std::string dateLabel; // the date below it, where one is shown
};

// The ticks of `step` in [fromMs, toMs]. Under steps of a day the date is
// shown on the first tick and on the first tick of each new day, where the
// span crosses midnight.
std::vector<TimeTick> timeTicks(std::int64_t fromMs, std::int64_t toMs, const TimeStep &step);

} // namespace ampertrace
