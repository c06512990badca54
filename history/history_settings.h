// What the history window keeps between runs in the user's settings: its
// size and place, the sizes of its three splitters, and the CSV export's
// form of time. Where no sizes were kept, the splitters get theirs at the
// first show, once the window has its size: the list as wide as its columns,
// the statistics as high as their figures, the chart the rest.
#pragma once

#include "log/csv_stream.h"

#include <functional>

class QMainWindow;
class QSplitter;

namespace ampertrace
{

class HistorySettings
{
public:
    struct Splitters {
        QSplitter &across; // the list beside the chart
        QSplitter &chart;  // the chart above the statistics
        QSplitter &list;   // the sessions above their events
    };

    // Restores the window's geometry and the splitters' sizes kept.
    HistorySettings(QMainWindow &window, Splitters splitters);

    // The window shows: the first time, where no sizes were kept, the list
    // gets `listWidth()` and the statistics `statisticsHeight()`.
    void shown(const std::function<int()> &listWidth, const std::function<int()> &statisticsHeight);
    // The window closes: its geometry and the splitters' sizes are kept.
    void keep();

    // The CSV export's form of time, as last chosen.
    static CsvTimes csvTimes();
    static void keepCsvTimes(CsvTimes times);

private:
    QMainWindow &m_window;
    Splitters m_splitters;
    bool m_splitsKept = false; // the splitters' sizes came from the settings
};

} // namespace ampertrace
