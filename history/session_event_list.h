// The list of the shown session's events under the session list: the port
// lost and back, the alarms (in their colours), each with its time. The
// arrow keys walk through them; a pick (a click, Enter, or the arrow keys)
// says when it happened, for the chart to bring into view.
#pragma once

#include "history/session_events.h"

#include <QTreeWidget>

#include <cstdint>
#include <vector>

namespace ampertrace
{

class SessionEventList : public QTreeWidget
{
    Q_OBJECT

public:
    explicit SessionEventList(QWidget *parent = nullptr);

    // Lists `events`. The one picked stays picked as the list grows, and
    // nothing is told of it.
    void showEvents(const std::vector<SessionEvent> &events);

signals:
    void picked(std::int64_t atMs);
};

} // namespace ampertrace
