#include "history/levels.h"

#include <algorithm>

namespace ampertrace
{

void SpanSummary::add(double value, std::size_t at)
{
    ++count;
    const double delta = value - mean;
    mean += delta / static_cast<double>(count);
    m2 += delta * (value - mean);
    // The first reading with the extreme value: a later equal one never replaces it.
    if (value < min || (value == min && at < minAt)) {
        min = value;
        minAt = at;
    }
    if (value > max || (value == max && at < maxAt)) {
        max = value;
        maxAt = at;
    }
}

void SpanSummary::merge(const SpanSummary &other)
{
    overloads += other.overloads;
    overloadsBelow += other.overloadsBelow;
    charge += other.charge;
    if (other.count == 0)
        return;
    if (count == 0) {
        const std::int64_t keptOverloads = overloads;
        const std::int64_t keptBelow = overloadsBelow;
        const double keptCharge = charge;
        *this = other;
        overloads = keptOverloads;
        overloadsBelow = keptBelow;
        charge = keptCharge;
        return;
    }
    // Two means and spreads combined without a pass over the values, exact
    // for any number of readings (no sums of squares that grow with them).
    const auto n1 = static_cast<double>(count);
    const auto n2 = static_cast<double>(other.count);
    const double n = n1 + n2;
    const double delta = other.mean - mean;
    mean += delta * n2 / n;
    m2 += other.m2 + delta * delta * n1 * n2 / n;
    count += other.count;
    if (other.min < min || (other.min == min && other.minAt < minAt)) {
        min = other.min;
        minAt = other.minAt;
    }
    if (other.max > max || (other.max == max && other.maxAt < maxAt)) {
        max = other.max;
        maxAt = other.maxAt;
    }
}

double trapezoidBefore(const RawReadings &raw, std::size_t i)
{
    if (i == 0 || i >= raw.times.size())
        return 0;
    if ((raw.flags[i] & (kReadingOverload | kReadingBreak)) != 0 ||
        (raw.flags[i - 1] & kReadingOverload) != 0)
        return 0;
    const auto span = static_cast<double>(raw.times[i] - raw.times[i - 1]);
    return span * (raw.values[i] + raw.values[i - 1]) / 2;
}

namespace
{

SpanSummary summarizeRaw(const RawReadings &raw, std::size_t first, std::size_t last)
{
    SpanSummary s;
    for (std::size_t i = first; i < last; ++i) {
        if ((raw.flags[i] & kReadingOverload) != 0) {
            ++s.overloads;
            if ((raw.flags[i] & kReadingBelowRange) != 0)
                ++s.overloadsBelow;
            continue;
        }
        s.add(raw.values[i], i);
        s.charge += trapezoidBefore(raw, i);
    }
    return s;
}

} // namespace

void Levels::extend(const RawReadings &raw)
{
    const std::size_t n = raw.times.size();
    if (n <= m_built)
        return;
    // Level 0 from the readings: the last block may have been partial.
    std::size_t changedFrom = m_built / kFan;
    std::size_t below = n; // units in the level below
    for (std::size_t level = 0; below > 1; ++level) {
        const std::size_t blocks = (below + kFan - 1) / kFan;
        if (m_levels.size() <= level)
            m_levels.emplace_back();
        std::vector<SpanSummary> &current = m_levels[level];
        current.resize(blocks);
        for (std::size_t b = changedFrom; b < blocks; ++b) {
            const std::size_t from = b * kFan;
            const std::size_t to = std::min(below, from + kFan);
            if (level == 0) {
                current[b] = summarizeRaw(raw, from, to);
            } else {
                const std::vector<SpanSummary> &lower = m_levels[level - 1];
                SpanSummary s;
                for (std::size_t u = from; u < to; ++u)
                    s.merge(lower[u]);
                current[b] = s;
            }
        }
        changedFrom /= kFan;
        below = blocks;
    }
    m_built = n;
}

SpanSummary Levels::summarize(const RawReadings &raw, std::size_t first, std::size_t last) const
{
    SpanSummary result;
    last = std::min(last, raw.times.size());
    if (first >= last)
        return result;
    // Units of the current size: readings at first, then blocks of level 0,
    // 1, ... Each step takes the units at both ends up to the next size's
    // boundaries and goes up a level for what lies between.
    std::size_t lo = first;
    std::size_t hi = last;
    std::size_t unit = 1;
    const auto take = [&](std::size_t level, std::size_t from, std::size_t to) {
        if (from >= to)
            return;
        if (level == 0) {
            result.merge(summarizeRaw(raw, from, to));
            return;
        }
        const std::vector<SpanSummary> &blocks = m_levels[level - 1];
        for (std::size_t b = from / unit; b < to / unit; ++b)
            result.merge(blocks[b]);
    };
    for (std::size_t level = 0;; ++level) {
        const std::size_t next = unit * kFan;
        const std::size_t loUp = (lo + next - 1) / next * next;
        const std::size_t hiDown = hi / next * next;
        // The level above is not built that far (the last blocks are built
        // only up to m_built), or no whole unit of it fits.
        if (level >= m_levels.size() || loUp >= hiDown || hiDown > m_built) {
            take(level, lo, hi);
            break;
        }
        take(level, lo, loUp);
        take(level, hiDown, hi);
        lo = loUp;
        hi = hiDown;
        unit = next;
    }
    return result;
}

std::size_t Levels::memoryBytes() const
{
    std::size_t bytes = 0;
    for (const std::vector<SpanSummary> &level : m_levels)
        bytes += level.capacity() * sizeof(SpanSummary);
    return bytes;
}

} // namespace ampertrace
