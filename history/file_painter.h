// The chart as a file: PNG, SVG or PDF, drawn by the same painter as the
// window; and the lanes and title a session gives the chart.
#pragma once

#include "history/history_painter.h"

#include <QSize>

#include <cstdint>
#include <string>
#include <vector>

namespace ampertrace
{

enum class PlotFormat { Png, Svg, Pdf };

// The whole file in `bytes`; false with `failure` when it could not be drawn.
bool renderPlot(const ChartScene &scene, QSize size, PlotFormat format, std::string &bytes,
                std::string &failure);

// A lane of `series` of session `data`, named after both, with the
// session's gaps and alarms.
ChartLane laneOfSession(const SessionData &data, const Series &series);
// "Session 12: V", and "Session 12: V (SIMULATED)" for readings of the
// virtual meter: made-up readings are never taken for measured ones.
std::string laneName(std::int64_t session, const Series &series, bool simulated);

// "Session 12, 3 to ... (5 d 19 h)": the sessions of the lanes and the span.
std::string sceneHeader(const ChartScene &scene, const std::vector<std::int64_t> &sessions);

} // namespace ampertrace
