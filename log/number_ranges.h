// A set of record numbers kept as sorted runs, so that the numbers of a long
// recording (which mostly follow each other) take a few bytes, not a few per
// number.
#pragma once

#include <cstdint>
#include <iterator>
#include <map>

namespace ampertrace
{

class NumberRanges
{
public:
    void insert(std::int64_t number) { insert(number, number); }

    // Every number from `first` to `last`, both included.
    void insert(std::int64_t first, std::int64_t last)
    {
        if (last < first)
            return;
        // Runs that touch or overlap [first, last] merge into one.
        auto it = m_runs.upper_bound(first);
        if (it != m_runs.begin() && std::prev(it)->second + 1 >= first)
            --it;
        while (it != m_runs.end() && it->first <= last + 1) {
            if (it->first < first)
                first = it->first;
            if (it->second > last)
                last = it->second;
            it = m_runs.erase(it);
        }
        m_runs.emplace(first, last);
    }

    bool contains(std::int64_t number) const
    {
        auto it = m_runs.upper_bound(number);
        return it != m_runs.begin() && std::prev(it)->second >= number;
    }

    // How many numbers from `first` to `last` (both included) are in the set.
    std::int64_t countWithin(std::int64_t first, std::int64_t last) const
    {
        std::int64_t count = 0;
        for (const auto &[from, to] : m_runs) {
            const std::int64_t low = from > first ? from : first;
            const std::int64_t high = to < last ? to : last;
            if (high >= low)
                count += high - low + 1;
        }
        return count;
    }

    // How many numbers from `first` to `last` are in this set or in `other`.
    std::int64_t countUnionWithin(const NumberRanges &other, std::int64_t first,
                                  std::int64_t last) const
    {
        NumberRanges both = *this;
        for (const auto &[from, to] : other.m_runs)
            both.insert(from, to);
        return both.countWithin(first, last);
    }

    bool empty() const { return m_runs.empty(); }
    void clear() { m_runs.clear(); }

private:
    std::map<std::int64_t, std::int64_t> m_runs; // first -> last, disjoint and not touching
};

} // namespace ampertrace
