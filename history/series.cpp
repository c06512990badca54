#include "history/series.h"

#include <algorithm>

namespace ampertrace
{

void Series::reserve(std::size_t n)
{
    m_times.reserve(n);
    m_values.reserve(n);
    m_numbers.reserve(n);
    m_flags.reserve(n);
}

void Series::shrinkToFit()
{
    m_times.shrink_to_fit();
    m_values.shrink_to_fit();
    m_numbers.shrink_to_fit();
    m_flags.shrink_to_fit();
    m_breaks.shrink_to_fit();
}

void Series::append(std::int64_t utcMs, double value, std::int32_t number, std::uint8_t flags)
{
    if (m_times.empty())
        flags |= kReadingBreak;
    if ((flags & kReadingBreak) != 0)
        m_breaks.push_back(m_times.size());
    m_times.push_back(utcMs);
    m_values.push_back(value);
    m_numbers.push_back(number);
    m_flags.push_back(flags);
}

void Series::join(std::size_t i)
{
    if (i == 0 || i >= m_flags.size() || !breaksBefore(i))
        return;
    m_flags[i] = static_cast<std::uint8_t>(m_flags[i] & ~kReadingBreak);
    m_breaks.erase(std::lower_bound(m_breaks.begin(), m_breaks.end(), i));
}

void Series::appendSeries(const Series &later)
{
    const std::size_t offset = m_times.size();
    m_times.insert(m_times.end(), later.m_times.begin(), later.m_times.end());
    m_values.insert(m_values.end(), later.m_values.begin(), later.m_values.end());
    m_numbers.insert(m_numbers.end(), later.m_numbers.begin(), later.m_numbers.end());
    m_flags.insert(m_flags.end(), later.m_flags.begin(), later.m_flags.end());
    for (const std::size_t b : later.m_breaks)
        m_breaks.push_back(b + offset);
    if (later.m_decimals)
        noteDecimals(*later.m_decimals);
}

void Series::noteDecimals(int decimals)
{
    if (!m_decimals || decimals > *m_decimals)
        m_decimals = decimals;
}

std::vector<Series::Run> Series::runsBetween(std::size_t first, std::size_t last) const
{
    std::vector<Run> runs;
    last = std::min(last, size());
    if (first >= last)
        return runs;
    // The run holding `first` starts at the last break at or before it.
    auto it = std::upper_bound(m_breaks.begin(), m_breaks.end(), first);
    std::size_t start = first;
    while (start < last) {
        const std::size_t end = it == m_breaks.end() ? size() : *it;
        runs.push_back({start, std::min(end, last)});
        start = end;
        if (it != m_breaks.end())
            ++it;
    }
    return runs;
}

std::size_t Series::firstAtOrAfter(std::int64_t utcMs) const
{
    return static_cast<std::size_t>(std::lower_bound(m_times.begin(), m_times.end(), utcMs) -
                                    m_times.begin());
}

std::size_t Series::firstAfter(std::int64_t utcMs) const
{
    return static_cast<std::size_t>(std::upper_bound(m_times.begin(), m_times.end(), utcMs) -
                                    m_times.begin());
}

std::size_t Series::firstNumberedFrom(std::int64_t number) const
{
    return static_cast<std::size_t>(
        std::lower_bound(m_numbers.begin(), m_numbers.end(), number,
                         [](std::int32_t held, std::int64_t wanted) { return held < wanted; }) -
        m_numbers.begin());
}

std::optional<std::size_t> Series::nearest(std::int64_t utcMs) const
{
    if (m_times.empty())
        return std::nullopt;
    const std::size_t after = firstAtOrAfter(utcMs);
    if (after == 0)
        return 0;
    if (after == size())
        return size() - 1;
    return utcMs - m_times[after - 1] <= m_times[after] - utcMs ? after - 1 : after;
}

std::size_t Series::memoryBytes() const
{
    return m_times.capacity() * sizeof(std::int64_t) + m_values.capacity() * sizeof(double) +
           m_numbers.capacity() * sizeof(std::int32_t) + m_flags.capacity() +
           m_breaks.capacity() * sizeof(std::size_t) + m_levels.memoryBytes();
}

} // namespace ampertrace
