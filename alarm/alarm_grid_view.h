// The alarms in the data grid: the row of each reading that raised an alarm
// still waiting to be acknowledged is marked, light red, with a sign before
// its number (up for a high alarm, down for a low one, so that the mark
// shows without its colour) and the alarm in its tooltip. The mark goes when
// the alarm is acknowledged, or its limit changed or removed.
#pragma once

#include <QIcon>

#include <cstdint>
#include <string>
#include <vector>

namespace ampertrace
{

class AlarmMonitor;
class GridModel;
struct AlarmEvent;

class AlarmGridView
{
public:
    explicit AlarmGridView(GridModel &cells);

    // Marks the row of the reading that raised `raised`.
    void raised(const AlarmEvent &raised);
    // Takes away the marks of alarms of `monitor` that wait no more.
    void follow(const AlarmMonitor &monitor);
    // The log, and with it the grid, was cleared: its numbers begin again.
    void logCleared();

    // The grid's row of the reading numbered `number`; 0 when it has none.
    int rowOf(std::int32_t number) const;

private:
    struct Mark {
        std::string quantity;
        std::int32_t number;
    };

    GridModel &m_cells;
    QIcon m_high; // the signs
    QIcon m_low;
    std::vector<Mark> m_marks;
};

} // namespace ampertrace
