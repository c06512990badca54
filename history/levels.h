// Levels of a series of readings: per block of 16 readings, per block of 16
// such blocks, and so on, the figures a chart and a statistic need (count,
// overloads, mean and spread, smallest and largest reading with where they
// are, charge). A span of any length is then a few whole blocks of the top
// levels and a few readings at its ends, never a pass over every reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace ampertrace
{

inline constexpr std::uint8_t kReadingOverload = 1; // no value: the meter showed .OL
inline constexpr std::uint8_t kReadingBreak = 2;    // not joined to the reading before it
// With kReadingOverload: the meter showed -OL, beyond the low end.
inline constexpr std::uint8_t kReadingBelowRange = 4;

// The columns of a series the levels are built over.
struct RawReadings {
    std::span<const std::int64_t> times;
    std::span<const double> values; // in the base unit
    std::span<const std::uint8_t> flags;
};

// The figures of a span of readings. Overloads are counted apart and left
// out of every other figure.
struct SpanSummary {
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    std::int64_t count = 0; // readings with a value
    std::int64_t overloads = 0;
    std::int64_t overloadsBelow = 0; // of them, those beyond the low end (-OL)
    double mean = 0;
    double m2 = 0; // sum of the squared deviations from the mean
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    std::size_t minAt = kNone; // the first reading with the smallest value
    std::size_t maxAt = kNone;
    // The trapezoids between each reading and the one before it, where both
    // have a value and are joined: in the base unit times milliseconds.
    double charge = 0;

    void add(double value, std::size_t at);
    // Adds the figures of a span that holds none of this one's readings.
    void merge(const SpanSummary &other);
};

// The trapezoid between reading i and reading i - 1, base unit times
// milliseconds; 0 where the pair is not joined or either has no value.
double trapezoidBefore(const RawReadings &raw, std::size_t i);

class Levels
{
public:
    static constexpr std::size_t kFan = 16; // blocks of each level over the one below

    // Brings the levels up to the readings in `raw`, which holds the readings
    // they were built over and possibly more after them.
    void extend(const RawReadings &raw);
    void clear() { m_levels.clear(); }

    // The figures of readings [first, last) of `raw`.
    SpanSummary summarize(const RawReadings &raw, std::size_t first, std::size_t last) const;

    std::size_t levelCount() const { return m_levels.size(); }
    std::size_t blockCount(std::size_t level) const { return m_levels[level].size(); }
    std::size_t memoryBytes() const;

private:
    std::vector<std::vector<SpanSummary>> m_levels;
    std::size_t m_built = 0; // readings the levels cover
};

} // namespace ampertrace
