// Where things lie on the two charts of the current page, in pixels from the
// top left of the chart's inside: the meter panel's trend chart and the graph
// window's chart differ only in these numbers.
#pragma once

#include <array>
#include <span>

namespace ampertrace
{

inline constexpr int kChartTickCount = 100; // one tick under each point of a full page
inline constexpr int kChartDotRadius = 2;

struct ChartGeometry {
    int zeroY;                  // the value 0
    int pixelsPerScale;         // from 0 up to +chartRange
    int xStep;                  // point i at x = xStep * i
    int lineEnd;                // the zero and grid lines run from x 0 to here
    std::span<const int> gridY; // the dotted grid lines, top to bottom
    int tickTop;                // tick i from (xStep * i, tickTop) to (xStep * i, tickBottom)
    int tickBottom;
    int labelSteps; // Y-axis labels on each side of zero: the scale in this many steps
};

// The panel's chart: 100 pixels per full scale, eight grid lines at the
// quarters (the zero line has none of its own).
inline constexpr std::array<int, 8> kPanelGridY{23, 48, 73, 98, 148, 173, 198, 223};
inline constexpr ChartGeometry kPanelChart{123, 100, 4, 415, kPanelGridY, 244, 247, 4};

// The graph window's chart: 216 pixels per full scale, 17 grid lines at the
// eighths, one of them drawn over the zero line.
inline constexpr std::array<int, 17> kGraphGridY = [] {
    std::array<int, 17> lines{};
    for (std::size_t k = 0; k < lines.size(); ++k)
        lines[k] = 31 + 27 * static_cast<int>(k);
    return lines;
}();
inline constexpr ChartGeometry kGraphChart{247, 216, 7, 707, kGraphGridY, 490, 494, 8};

} // namespace ampertrace
