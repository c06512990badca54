// A log filled from meter frames, its current page, and the graph report's
// inputs made from them as the graph window makes them.
#pragma once

#include "chart/chart_math.h"
#include "graph/print_graph_report.h"
#include "log/log_state.h"
#include "tests/support/frame_records.h"

#include <string>

namespace ampertrace::testing
{

// The page's points as the graph window's paint fills them.
inline GraphPointsFill graphPointsOf(LogState &state)
{
    return [&state](PlotPoints &points) { return fillPlotPoints(state, kGraphChart, points); };
}

// The points the graph window's paint computes for the current page.
inline PlotPoints graphPoints(const LogState &state)
{
    PlotPoints points;
    fillPlotPoints(state, kGraphChart, points);
    return points;
}

// The newest page of the log: the last 1 to 100 records.
inline void showNewestPage(LogState &state)
{
    const std::int32_t count = state.log.recordCount();
    state.page.pageFirst = count < 1 ? 1 : (count - 1) / kPageSize * kPageSize + 1;
    state.page.pageCount = count < 1 ? 0 : count - state.page.pageFirst + 1;
}

// Labels as the graph window shows them at scale 100 for the first page.
inline GraphReportTexts scale100Texts()
{
    return {{"100", "87.5", "75", "62.5", "50", "37.5", "25", "12.5", "0", "-12.5", "-25", "-37.5",
             "-50", "-62.5", "-75", "-87.5", "-100"},
            {"1", "50", "100"},
            "2024-05-03 14:07:09"};
}

} // namespace ampertrace::testing
