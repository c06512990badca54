// Draws a chart of the current page from its computed points; it computes nothing.
#pragma once

#include "chart/chart_geometry.h"
#include "log/page_window.h"

#include <QColor>

#include <cstdint>

class QPainter;

namespace ampertrace
{

inline const QColor kChartBackground(224, 224, 224); // light grey inside of both charts
inline const QColor kChartGridSilver(192, 192, 192);
inline const QColor kChartPointRed(255, 0, 0);

// In this order: the solid black zero line, the dotted silver grid lines, the
// silver ticks, then points 1 to `pointCount` of `points` as red dots joined by
// red lines (a single dot for a page of one; nothing for 0; no dot and no
// line for a point left out). The caller erases the chart first; nothing is
// clipped to the grid.
void drawChart(QPainter &painter, const ChartGeometry &chart, const PlotPoints &points,
               std::int32_t pointCount);

} // namespace ampertrace
