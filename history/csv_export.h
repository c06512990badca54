// The readings of the history's span as CSV: one file a lane (with more
// than one lane, each named after the file chosen and its lane), each the
// journal's own records of the lane's readings between the markers (or in
// view), as the data window's CSV export writes them; a derived lane's
// values with no more digits than the finer of its two lanes shows. The
// form of time is chosen with the file's filter, and kept for next time.
#pragma once

#include "history/export_prompts.h"
#include "history/history_lane.h"
#include "history/view_span.h"
#include "log/csv_stream.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <vector>

namespace ampertrace
{

class CsvExport
{
public:
    // `span`: the span whose readings are written.
    CsvExport(const std::vector<HistoryLane> &lanes, std::filesystem::path journal,
              std::function<ViewSpan()> span, ExportPrompts &prompts,
              std::function<void(const QString &)> tell);

    // Asks for the file and the form of time (the one last chosen offered first).
    void ask();
    // Writes the lanes' readings of the span; false after telling why.
    bool write(const QString &path, CsvTimes times);
    // The form of time as last chosen.
    CsvTimes times() const { return m_times; }

private:
    const std::vector<HistoryLane> &m_lanes;
    std::filesystem::path m_journal;
    std::function<ViewSpan()> m_span;
    ExportPrompts &m_prompts;
    std::function<void(const QString &)> m_tell;
    CsvTimes m_times;
};

} // namespace ampertrace
