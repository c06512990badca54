// The history's lanes of sessions being recorded follow the recording: twice
// a second what the journal gained since (readings and events, read from one
// state of the file) goes into the lanes' sessions, their levels brought up
// to date, and derived lanes take in what their two lanes gained. A session
// no longer recorded stops being followed. The window then shows what
// changed; the view follows the newest reading while its right edge is there.
#pragma once

#include "history/history_lane.h"
#include "journal/journal.h"
#include "journal/session_reader.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace ampertrace
{

// What the history needs of the program that records: the journal it reads,
// and the session the program records into now (0 for none). The recorder
// writing the same journal is found by the sessions' locks.
struct RecordingJournal {
    std::filesystem::path path;
    std::function<std::int64_t()> recordingSession = [] { return std::int64_t{0}; };
};

class LiveFollow : public QObject
{
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 500;

    // Follows the live ones of `lanes`, which outlive it.
    LiveFollow(const RecordingJournal &journal, std::vector<HistoryLane> &lanes,
               QObject *parent = nullptr);

    // Follows from now on (the journal read afresh), unless following already.
    void start();
    void stop();
    bool isActive() const { return m_timer.isActive(); }
    // Whether `summary`'s session is recorded now: by this program, or by
    // another one that holds its lock.
    bool isRecording(const SessionSummary &summary) const;

signals:
    // A lane's session gained readings: its summary as it stands now.
    void sessionGrew(const SessionSummary &summary);
    // What one look at the journal found: readings, events, a session that ended.
    void followed(bool grew, bool eventsChanged, bool ended);

private:
    void refresh();

    const RecordingJournal &m_journal;
    std::vector<HistoryLane> &m_lanes;
    QTimer m_timer;
    SessionReader m_reader;
};

} // namespace ampertrace
