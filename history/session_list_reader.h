// Reads the journal's list of sessions for the history on a thread of its
// own and hands it back on the window's thread: when asked, when this
// program begins a session of its own, and again now and then while a
// listed session is being recorded (its row grows). Reading the list counts
// every session's readings: on a big journal it is read again less often,
// so that it takes a tenth of a thread at most.
#pragma once

#include "history/live_follow.h"
#include "history/session_listing.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <thread>

namespace ampertrace
{

class SessionListReader : public QObject
{
    Q_OBJECT

public:
    // How often the list is read again while a session in it is recorded,
    // at the most.
    static constexpr int kLiveListMs = 2000;

    explicit SessionListReader(const RecordingJournal &journal, QObject *parent = nullptr);
    ~SessionListReader() override;

    // Reads the list, unless it is being read.
    void read();
    bool isReading() const { return m_reading; }
    // Whether the list read last has sessions being recorded: read again
    // now and then while it has.
    void followLive(bool live);

signals:
    // The list as read. `again`: read again for its live rows (a list that
    // cannot be read this time is best left as it was).
    void listed(const SessionListing &listing, bool again);

private:
    void readAgain();
    void watchRecording();

    const RecordingJournal &m_journal;
    std::thread m_lister;
    bool m_reading = false;
    bool m_again = false;   // the list is read again for its live rows
    QTimer m_watchTimer;    // this program starting a session of its own
    QTimer m_liveListTimer; // rows of sessions being recorded grow
    std::int64_t m_seenRecording = 0;
};

} // namespace ampertrace
