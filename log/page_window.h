// The page of at most 100 records both charts show, and the table of a
// chart's points.
#pragma once

#include <array>
#include <cstdint>

namespace ampertrace
{

inline constexpr std::int32_t kPageSize = 100;

struct PageWindow {
    std::int32_t pageFirst = 1; // record drawn at the left edge (point 1); 1 + a multiple of 100
    std::int32_t pageCount = 0; // records on the page, 0 to 100
    bool pageBrowsing = false;  // true: the user paged away and new records leave the page alone
};

struct PlotPoint {
    std::int32_t record = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Indexed 1 to 100, like the page's points; entries above pageCount keep older values.
class PlotPoints
{
public:
    PlotPoint &operator[](std::int32_t i) { return m_points.at(static_cast<std::size_t>(i)); }
    const PlotPoint &operator[](std::int32_t i) const
    {
        return m_points.at(static_cast<std::size_t>(i));
    }

private:
    std::array<PlotPoint, kPageSize + 1> m_points{}; // entry 0 unused
};

} // namespace ampertrace
