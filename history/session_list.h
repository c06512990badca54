// The history's list of the journal's sessions, newest first. Each row has
// two lines, so that every fact fits beside the chart: the id; the start and
// how long; the readings and how it ended (LIVE in bold while it is
// recorded); the port, and real or SIMULATED with what recorded it. A port
// too long for its column is shortened in the middle, whole in its tooltip.
#pragma once

#include "history/session_listing.h"

#include <QTreeWidget>

#include <cstdint>
#include <vector>

namespace ampertrace
{

class SessionList : public QTreeWidget
{
public:
    enum Column { SessionColumn, StartColumn, ReadingsColumn, PortColumn, ColumnCount };

    explicit SessionList(QWidget *parent = nullptr);

    // Lists `sessions`. Where they are the sessions listed already, the rows
    // are brought up to date in place: the pick and the scroll stay.
    void setSessions(const std::vector<ListedSession> &sessions);
    // A session being recorded grew: its duration and its readings.
    void updateSession(const SessionSummary &summary);

    static std::int64_t sessionOf(const QTreeWidgetItem *item);
    QTreeWidgetItem *itemOf(std::int64_t id) const;
    // Whether a listed session is being recorded.
    bool anyLive() const;
    // The width that shows the first `columns` columns whole (all of them
    // by default), for the usual texts.
    int wholeWidth(int columns = ColumnCount) const;

private:
    void fill(QTreeWidgetItem &item, const ListedSession &session) const;
};

} // namespace ampertrace
