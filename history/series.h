// The readings of one quantity in a session, in the base unit of that
// quantity, in the order they were taken, with their levels. Per reading a
// time, a value, its number and a byte of flags: 21 bytes, 21 MB a million.
#pragma once

#include "history/levels.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ampertrace
{

class Series
{
public:
    explicit Series(std::string quantity = {}) : m_quantity(std::move(quantity)) {}

    // The base unit that names the quantity: "V", "A", "Ω", ...
    const std::string &quantity() const { return m_quantity; }

    std::size_t size() const { return m_times.size(); }
    bool empty() const { return m_times.empty(); }
    std::int64_t time(std::size_t i) const { return m_times[i]; }
    double value(std::size_t i) const { return m_values[i]; }
    std::int32_t number(std::size_t i) const { return m_numbers[i]; }
    bool isOverload(std::size_t i) const { return (m_flags[i] & kReadingOverload) != 0; }
    // An overload beyond the low end of its range (-OL).
    bool isOverloadBelow(std::size_t i) const
    {
        return (m_flags[i] & (kReadingOverload | kReadingBelowRange)) ==
               (kReadingOverload | kReadingBelowRange);
    }
    // The line does not join reading i to the one before it.
    bool breaksBefore(std::size_t i) const { return (m_flags[i] & kReadingBreak) != 0; }

    void reserve(std::size_t n);
    void shrinkToFit();
    void append(std::int64_t utcMs, double value, std::int32_t number, std::uint8_t flags);
    // Joins reading i to the one before it after all (when two halves read
    // apart are put together).
    void join(std::size_t i);
    // Appends every reading of `later`, which follow this series' last.
    void appendSeries(const Series &later);

    // The readings of one stretch: from a break to the next.
    struct Run {
        std::size_t first = 0;
        std::size_t last = 0; // one past the end
    };
    // The runs that hold readings in [first, last), in order.
    std::vector<Run> runsBetween(std::size_t first, std::size_t last) const;

    // Index of the first reading at or after `utcMs` (size() when none).
    std::size_t firstAtOrAfter(std::int64_t utcMs) const;
    // Index of the first reading after `utcMs`.
    std::size_t firstAfter(std::int64_t utcMs) const;
    // Index of the first reading numbered `number` or more.
    std::size_t firstNumberedFrom(std::int64_t number) const;
    // The reading nearest in time to `utcMs`; the earlier of two equally near.
    std::optional<std::size_t> nearest(std::int64_t utcMs) const;

    RawReadings raw() const { return {m_times, m_values, m_flags}; }

    // The most digits after the point of a reading as the meter showed it,
    // counted in the base unit (5 for 0.01 mV steps, as 0.00001 V; -3 for
    // 1 kΩ steps): the finest resolution among the readings. None before
    // the first reading with a value.
    std::optional<int> decimals() const { return m_decimals; }
    void noteDecimals(int decimals);

    // Brings the levels up to every reading appended so far.
    void updateLevels() { m_levels.extend(raw()); }
    // The figures of readings [first, last), from the levels.
    SpanSummary summarize(std::size_t first, std::size_t last) const
    {
        return m_levels.summarize(raw(), first, last);
    }
    const Levels &levels() const { return m_levels; }
    std::size_t memoryBytes() const;

private:
    std::string m_quantity;
    std::vector<std::int64_t> m_times; // UTC milliseconds
    std::vector<double> m_values;      // base unit
    std::vector<std::int32_t> m_numbers;
    std::vector<std::uint8_t> m_flags;
    std::vector<std::size_t> m_breaks; // indices of readings that start a run, 0 first
    std::optional<int> m_decimals;
    Levels m_levels;
};

} // namespace ampertrace
