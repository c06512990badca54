#include "history/live_follow.h"

#include "history/session_loader.h"

#include <algorithm>
#include <optional>
#include <set>

namespace ampertrace
{

LiveFollow::LiveFollow(const RecordingJournal &journal, std::vector<HistoryLane> &lanes,
                       QObject *parent)
    : QObject(parent), m_journal(journal), m_lanes(lanes)
{
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &LiveFollow::refresh);
}

void LiveFollow::start()
{
    if (m_timer.isActive())
        return;
    m_reader.close();
    m_timer.start();
}

void LiveFollow::stop()
{
    m_timer.stop();
    m_reader.close();
}

bool LiveFollow::isRecording(const SessionSummary &summary) const
{
    const std::int64_t own = m_journal.recordingSession ? m_journal.recordingSession() : 0;
    return (own != 0 && own == summary.id) || isRecordingNow(m_journal.path, summary);
}

void LiveFollow::refresh()
{
    if (m_lanes.empty())
        return;
    if (!m_reader.isOpen() && !m_reader.open(m_journal.path))
        return; // tried again at the next refresh
    bool grew = false;
    bool eventsChanged = false;
    bool ended = false;
    std::set<SessionData *> refreshed;
    for (HistoryLane &lane : m_lanes) {
        if (!lane.live || lane.derived || !refreshed.insert(lane.data.get()).second)
            continue;
        SessionData &session = *lane.data;
        std::vector<JournalEvent> events;
        std::optional<SessionSummary> summary;
        const std::int64_t before = session.readingCount();
        // Events and readings from one state of the file.
        if (!m_reader.beginSnapshot())
            return;
        bool read = static_cast<bool>(m_reader.sessionInfo(session.summary.id, summary)) &&
                    summary && static_cast<bool>(m_reader.events(session.summary.id, events));
        if (read) {
            if (events.size() != session.events().size()) {
                session.setEvents(std::move(events));
                eventsChanged = true;
            }
            read = static_cast<bool>(m_reader.rowsAfter(session.summary.id, session.lastNumber(),
                                                        [&session](const SessionRow &row) {
                                                            session.append(row);
                                                            return true;
                                                        }));
        }
        m_reader.endSnapshot();
        if (!read)
            continue;
        if (session.readingCount() != before) {
            grew = true;
            session.updateLevels();
            session.summary.readings = session.readingCount();
            session.summary.lastUtcMs = session.lastMs();
            emit sessionGrew(session.summary);
            // The session's first readings: its lane shows its main quantity.
            if (before == 0 && lane.shown().empty())
                lane.series = session.mainSeries();
        }
        if (!isRecording(*summary)) {
            session.summary.end = summary->end;
            session.summary.ended = summary->ended;
            for (HistoryLane &other : m_lanes)
                if (other.data.get() == &session && !other.derived)
                    other.live = false;
            ended = true;
        }
    }
    // Derived lanes take in what their two lanes gained.
    for (HistoryLane &lane : m_lanes)
        if (lane.derived) {
            const bool secondLive = m_lanes[lane.secondLane].live;
            lane.derived->update(!secondLive);
            lane.live = m_lanes[lane.firstLane].live || secondLive;
        }
    if (ended &&
        std::none_of(m_lanes.begin(), m_lanes.end(), [](const HistoryLane &l) { return l.live; }))
        stop();
    emit followed(grew, eventsChanged, ended);
}

} // namespace ampertrace
