// The figures of a span of readings, per quantity, from the levels the
// overview keeps (a few whole blocks and the readings at both ends), in the
// base unit: count, overloads (counted apart and left out of every other
// figure), mean, sample standard deviation, smallest and largest reading
// with their time and number, first and last time, and for currents the
// charge by the trapezoid rule.
#pragma once

#include "history/series.h"
#include "history/time_argument.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ampertrace
{

struct ReadingAt {
    double value = 0;
    std::int32_t number = 0;
    std::int64_t utcMs = 0;

    friend bool operator==(const ReadingAt &, const ReadingAt &) = default;
};

struct SpanStatistics {
    std::string quantity;   // the base unit: "V", "A", "Ω", ...
    std::int64_t count = 0; // readings with a value
    std::int64_t overloads = 0;
    std::optional<double> mean;
    std::optional<double> stddev; // with n - 1; none below two readings
    std::optional<ReadingAt> min; // the first reading with the smallest value
    std::optional<ReadingAt> max;
    std::optional<std::int64_t> firstMs; // of the readings with a value
    std::optional<std::int64_t> lastMs;
    std::optional<double> chargeAh; // currents only: pairs with an overload,
                                    // more than 10 s apart or the port lost
                                    // between them are left out

    std::optional<double> peakToPeak() const;
    std::int64_t durationMs() const { return firstMs && lastMs ? *lastMs - *firstMs : 0; }
};

// The figures of readings [first, last) of `series`.
SpanStatistics statisticsOf(const Series &series, std::size_t first, std::size_t last);

// The readings of `series` from `fromMs` to `toMs`, both ends included.
SpanStatistics statisticsBetween(const Series &series, std::int64_t fromMs, std::int64_t toMs);

// What a quantity is called: "voltage", "current", "resistance", ...
std::string quantityName(std::string_view quantity);

// The statistics as a person reads them, one figure a line, values with a
// fitting prefix: the text the window copies and `journal stats` prints.
std::string statisticsText(const SpanStatistics &s);

// One quantity's figures as a JSON object: numbers in the base unit, never
// texts; null where a figure has no value.
std::string statisticsJson(const SpanStatistics &s);

// A charge in Ah as shown: mAh below one ampere-hour.
std::string chargeText(double ampereHours);

} // namespace ampertrace
