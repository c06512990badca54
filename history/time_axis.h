// The time axis: round steps from a millisecond to years, chosen for the
// span and the width in view, and the ticks of a step at round local
// wall-clock times (whole hours of the local clock across a change of
// daylight saving, midnights for days, Mondays for weeks), with their texts;
// and where those texts go along the axis without being cut or covering
// one another.
#pragma once

#include <cstdint>
#include <optional>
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
    // The date marks a new day (not only the first tick's day).
    bool newDay = false;
    // The label ends with the offset from UTC.
    bool offsetShown = false;
};

// The ticks of `step` in [fromMs, toMs]. Under steps of a day the date is
// shown on the first tick and on the first tick of each new day, where the
// span crosses midnight. Where the wall clock repeats an hour or skips one
// (a change of daylight saving), the clock times within that much of the
// change carry their offset from UTC: "02:30 +02:00", "02:00 +01:00".
std::vector<TimeTick> timeTicks(std::int64_t fromMs, std::int64_t toMs, const TimeStep &step);

// The offset from UTC as a clock text: "+02:00", "-04:30", "+00:00".
std::string utcOffsetText(long offsetSeconds);

// A text along the axis: its tick's position and its width, in pixels.
struct AxisText {
    double centre = 0;
    int width = 0;
    // Wins over the text before it where the two would touch (the date of a
    // new day over the first tick's date).
    bool prevails = false;
};

// Where each text starts: centred under its tick, moved in to lie whole
// within [left, right], and left out (none) where it would come closer than
// `gap` to the text kept before it; a text that prevails pushes out the
// one before it instead, unless that one prevails too.
std::vector<std::optional<int>> placeAxisTexts(const std::vector<AxisText> &texts, int left,
                                               int right, int gap = 4);

} // namespace ampertrace
