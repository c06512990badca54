// The charts' arithmetic, kept apart from the widgets so that it can be tested
// alone and shared by both charts: where a value lands, the points of a page,
// which point the pointer is on, where readout boxes go, the scale ladder and
// the Y-axis labels.
#pragma once

#include "chart/chart_geometry.h"
#include "decoder/unit_scale.h"
#include "log/data_record.h"
#include "log/log_state.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ampertrace
{

// X of point i (1 to 100).
constexpr int chartPointX(const ChartGeometry &chart, int i)
{
    return chart.xStep * i;
}

// Y of a value: zeroY - value x pixelsPerScale / chartRange, rounded halves to
// even. Values far beyond the scale are kept within a few million pixels so the
// result always fits an int; such points lie far outside the box either way.
int chartValueY(const ChartGeometry &chart, double value, std::int32_t chartRange);

// A record's value as a chart draws it on a page whose newest reading is in
// `pageUnit`: unchanged in a unit of the same size (a page of one unit draws
// its values as stored), times the power of ten between the units for another
// range of the same quantity (153.47 mV on a volts page is 0.15347, the
// double nearest to it), and none for another quantity, which is left out.
std::optional<double> valueInPageUnit(const DataRecord &record, const UnitScale &pageUnit);

// The points of the current page for one chart: entries 1 to pageCount of
// `points` get (record, x = xStep i, y from the record's value in the unit of
// the page's newest reading); the log's state is only read. A reading of
// another quantity than the newest one's is left out: its point gets record
// 0, so that it is neither drawn nor read out. Returns how many points the
// chart has: pageCount, or 0 while the log is empty (then nothing is written).
std::int32_t fillPlotPoints(const LogState &state, const ChartGeometry &chart, PlotPoints &points);

// Whether the chart draws a point: a point that shows no record is left out.
constexpr bool isDrawn(const PlotPoint &point)
{
    return point.record != 0;
}

// Walks the plot of points 1 to `count` in drawing order, handing `line(i, j)`
// each segment from point i to point j and `dot(i)` each dot: a page of one
// is the dot of point 1; otherwise, for i = 2 to count, the line from point i
// to point i - 1, the dot of point i, the dot of point i - 1. A point left out
// gets no dot and no line to or from it, so the plot breaks there.
template <typename Line, typename Dot>
void walkPlot(const PlotPoints &points, std::int32_t count, Line &&line, Dot &&dot)
{
    if (count == 1 && isDrawn(points[1]))
        dot(1);
    for (std::int32_t i = 2; i <= count; ++i) {
        const bool here = isDrawn(points[i]);
        const bool before = isDrawn(points[i - 1]);
        if (here && before)
            line(i, i - 1);
        if (here)
            dot(i);
        if (before)
            dot(i - 1);
    }
}

// Number of the point nearest to pointer x: x / xStep rounded halves to even.
int nearestChartPoint(const ChartGeometry &chart, double x);

// Whether point c gives a readout: 0 < c < pageCount (the last point never does).
constexpr bool pointHasReadout(int c, int pageCount)
{
    return c > 0 && c < pageCount;
}

// Whether pointer (x, y) is over the chart: the edges themselves count as inside.
constexpr bool isOverChart(double x, double y, int insideWidth, int insideHeight)
{
    return x >= 0 && x <= insideWidth && y >= 0 && y <= insideHeight;
}

// A box of `size` starting at `start` along one axis, pulled back so that it
// ends at `limit` where it would stick out beyond it.
constexpr int keepInside(int start, int size, int limit)
{
    return start + size > limit ? limit - size : start;
}

struct BoxPlace {
    int left = 0;
    int top = 0;
    friend bool operator==(const BoxPlace &, const BoxPlace &) = default;
};

// The panel's readout box goes 3 pixels right of and below the pointer, pulled
// back left and up where it would stick out of the chart's inside.
BoxPlace placeReadoutBox(int x, int y, int boxWidth, int boxHeight, int insideWidth,
                         int insideHeight);

// The panel's readout text of a record: its value text followed by its unit,
// or ".OL" alone for an overload.
std::string readoutCaption(const DataRecord &record);

// The graph window's readout text: the value text and the unit with nothing
// between, for an overload too.
std::string valueWithUnit(const DataRecord &record);

// The scale list's entries, largest first; it is also the zoom ladder.
inline constexpr std::array<std::string_view, 9> kScaleLadder{"4000", "2000", "1000", "400", "200",
                                                              "100",  "40",   "20",   "10"};

// Outcome of a zoom button for the scale box's current text.
struct ZoomStep {
    enum class Kind {
        AtEnd,       // already at the end of the ladder: nothing happens
        NotOnLadder, // the scale is applied again as it is
        Step,        // the box gets `text` and the scale is applied
    };
    Kind kind = Kind::NotOnLadder;
    std::string_view text;
};
ZoomStep zoomToSmallerScale(std::string_view current); // 4000 -> 2000 ... 20 -> 10
ZoomStep zoomToLargerScale(std::string_view current);  // 10 -> 20 ... 2000 -> 4000

// A scale typed or picked in the box: a positive whole number that fits
// chartRange (surrounding blanks allowed); anything else is refused.
std::optional<std::int32_t> parseScaleText(std::string_view text);

// The Y-axis labels of a chart, top to bottom without the zero: the full scale
// in `chart.labelSteps` steps, then the same negative, each the shortest text
// of the double with `decimalSeparator` ("10" on the panel gives 10, 7.5, 5,
// 2.5, -2.5, -5, -7.5, -10; on the graph window 10, 8.75, 7.5, 6.25 ...).
std::vector<std::string> yAxisLabels(const ChartGeometry &chart, std::int32_t chartRange,
                                     const std::string &decimalSeparator = ".");

} // namespace ampertrace
