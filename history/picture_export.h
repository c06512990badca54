// The history's view as a picture: the chart as shown, with a header naming
// the sessions, as a PNG, SVG or PDF file of the size asked for.
#pragma once

#include "history/export_prompts.h"
#include "history/file_painter.h"
#include "history/history_lane.h"

#include <QSize>
#include <QString>

#include <functional>
#include <vector>

namespace ampertrace
{

class HistoryChart;

class PictureExport
{
public:
    PictureExport(const std::vector<HistoryLane> &lanes, const HistoryChart &chart,
                  ExportPrompts &prompts, std::function<void(const QString &)> tell);

    // Asks for the size (the chart's offered) and the file, `format`
    // offered first; the file is written in the format of the filter chosen.
    void ask(PlotFormat format);
    // Writes the view to `path`; false after telling why.
    bool write(const QString &path, PlotFormat format, QSize size);

private:
    const std::vector<HistoryLane> &m_lanes;
    const HistoryChart &m_chart;
    ExportPrompts &m_prompts;
    std::function<void(const QString &)> m_tell;
};

} // namespace ampertrace
