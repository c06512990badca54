// What a chart draws of a series over a span of time and a width in pixels:
// where more readings than pixels are in view, each pixel column's smallest
// and largest reading (from the levels, so no spike is ever hidden);
// otherwise the readings themselves, to be joined by lines. Runs are drawn
// apart: a gap is never bridged.
#pragma once

#include "history/series.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ampertrace
{

// The pixel column of `utcMs` in a view of `widthPx` columns from `fromMs`
// to `toMs`: column c holds the moments from + c * span / width up to the
// next one; the view's last moment is in the last column. May lie outside
// 0 to widthPx - 1 for moments outside the view.
std::int64_t columnOf(std::int64_t utcMs, std::int64_t fromMs, std::int64_t toMs, int widthPx);
// The first moment of column `column`.
std::int64_t columnStart(std::int64_t column, std::int64_t fromMs, std::int64_t toMs, int widthPx);
// The x of a moment, in pixels from the view's left edge (not rounded).
double timeToX(std::int64_t utcMs, std::int64_t fromMs, std::int64_t toMs, double widthPx);
// The moment at x, rounded to the millisecond.
std::int64_t xToTime(double x, std::int64_t fromMs, std::int64_t toMs, double widthPx);

struct TraceColumn {
    int x = 0; // the pixel column
    double min = 0;
    double max = 0;
    std::size_t minAt = 0; // index of the reading in the series
    std::size_t maxAt = 0;
};

struct TracePoint {
    double x = 0; // pixels, may lie beyond the view's edges
    double value = 0;
    std::size_t at = 0;
};

struct TraceRun {
    // One of these is filled: columns in envelope mode, points otherwise.
    // An overload between two points splits them into two lines.
    std::vector<TraceColumn> columns;
    std::vector<std::vector<TracePoint>> lines;
};

struct Trace {
    bool envelope = false;
    std::vector<TraceRun> runs;
    std::vector<int> overloadColumns;      // columns that hold an overload (OL), in order
    std::vector<int> overloadBelowColumns; // columns that hold one beyond the low end (-OL)
    std::size_t first = 0;                 // the readings in view: [first, last)
    std::size_t last = 0;
    SpanSummary inView; // their figures (smallest and largest for the axis)
};

Trace traceOf(const Series &series, std::int64_t fromMs, std::int64_t toMs, int widthPx);

} // namespace ampertrace
