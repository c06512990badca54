#include "history/session_list_reader.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace ampertrace
{

SessionListReader::SessionListReader(const RecordingJournal &journal, QObject *parent)
    : QObject(parent), m_journal(journal)
{
    m_watchTimer.setInterval(1000);
    connect(&m_watchTimer, &QTimer::timeout, this, &SessionListReader::watchRecording);
    m_watchTimer.start();
    m_liveListTimer.setInterval(kLiveListMs);
    connect(&m_liveListTimer, &QTimer::timeout, this, &SessionListReader::readAgain);
    m_seenRecording = m_journal.recordingSession ? m_journal.recordingSession() : 0;
}

SessionListReader::~SessionListReader()
{
    if (m_lister.joinable())
        m_lister.join();
}

void SessionListReader::read()
{
    if (m_reading)
        return;
    if (m_lister.joinable())
        m_lister.join();
    m_reading = true;
    m_lister = std::thread([this, path = m_journal.path] {
        const auto started = std::chrono::steady_clock::now();
        SessionListing listing = listSessions(path);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - started)
                              .count();
        QMetaObject::invokeMethod(
            this,
            [this, listing = std::move(listing), took] {
                // Reading the list counts every session's readings: on a
                // big journal it is read again less often, so that it takes
                // a tenth of a thread at most.
                m_liveListTimer.setInterval(static_cast<int>(
                    std::clamp<std::int64_t>(10 * took, kLiveListMs, 30 * kLiveListMs)));
                m_reading = false;
                emit listed(listing, std::exchange(m_again, false));
            },
            Qt::QueuedConnection);
    });
}

void SessionListReader::followLive(bool live)
{
    if (live)
        m_liveListTimer.start();
    else
        m_liveListTimer.stop();
}

void SessionListReader::readAgain()
{
    if (m_reading)
        return;
    m_again = true;
    read();
}

void SessionListReader::watchRecording()
{
    // A new session of this program's own: the list shows it.
    const std::int64_t recording = m_journal.recordingSession ? m_journal.recordingSession() : 0;
    if (recording != m_seenRecording) {
        m_seenRecording = recording;
        read();
    }
}

} // namespace ampertrace
