#include "publish/publish_queue.h"

#include <algorithm>

namespace ampertrace
{

namespace
{

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kPersistEvery{1000};
constexpr int kRecordsPerRead = 256;

} // namespace

PublishQueue::PublishQueue(std::filesystem::path journal, std::string target, std::size_t window)
    : m_journalPath(std::move(journal)), m_target(std::move(target)), m_window(window)
{
}

void PublishQueue::begin()
{
    m_lastPersist = Clock::now();
}

void PublishQueue::takeCommits(const std::map<std::int64_t, std::int64_t> &commits)
{
    bool unknown = false;
    for (const auto &[session, newest] : commits) {
        const auto known = m_cursors.find(session);
        if (known == m_cursors.end())
            unknown = true;
        else
            known->second.newest = std::max(known->second.newest, newest);
    }
    // A new session: how far it was published, and whether it is simulated,
    // come from the journal (where it was registered as it began).
    if (unknown)
        loadBacklog();
}

void PublishQueue::addLive(LiveReading reading)
{
    m_liveToSend.push_back(std::move(reading));
}

void PublishQueue::ensureJournal()
{
    // A journal moved aside (found damaged) or removed: the recording goes on
    // in a new one at the same path, with the same session numbers.
    if (m_journal.isOpen() && !m_journal.isStillAtItsPath())
        m_journal.close();
    if (m_journalPath.empty() || m_journal.isOpen() || Clock::now() < m_nextJournalTry)
        return;
    if (!m_journal.open(m_journalPath)) {
        m_nextJournalTry = Clock::now() + std::chrono::seconds(1);
        return;
    }
    loadBacklog();
}

void PublishQueue::loadBacklog()
{
    if (!m_journal.isOpen())
        return;
    std::vector<PublishProgress> backlog;
    if (!m_journal.publishBacklog(m_target, backlog))
        return;
    for (const PublishProgress &progress : backlog) {
        Cursor &cursor = m_cursors[progress.session];
        cursor.acked = std::max(cursor.acked, progress.acked);
        cursor.sent = std::max(cursor.sent, cursor.acked);
        cursor.newest = std::max(cursor.newest, progress.newest);
        cursor.simulated = progress.simulated;
        const std::lock_guard lock(m_mutex);
        m_ackedShared[progress.session] = cursor.acked;
    }
}

void PublishQueue::sent(int mid, std::int64_t session, std::int64_t number)
{
    m_sequenceOfMid[mid] = m_frontSequence + m_inFlight.size();
    m_inFlight.push_back({session, number, false});
}

void PublishQueue::forward(const SendRecord &send)
{
    if (!m_journal.isOpen())
        return;
    bool connected = true;
    // Sessions oldest first; a newer one only once the older is all sent.
    for (auto &[session, cursor] : m_cursors) {
        while (connected && cursor.sent < cursor.newest && m_inFlight.size() < m_window) {
            const std::int64_t before = cursor.sent;
            const int limit = static_cast<int>(
                std::min<std::size_t>(m_window - m_inFlight.size(), kRecordsPerRead));
            const std::int64_t id = session;
            Cursor &current = cursor;
            const JournalStatus read =
                m_journal.recordsAfter(session, cursor.sent, limit, [&](JournalRecord &&record) {
                    if (!connected)
                        return;
                    const std::optional<int> mid = send(id, record, current.simulated);
                    connected = mid.has_value();
                    if (!connected)
                        return;
                    sent(*mid, id, record.number);
                    current.sent = record.number;
                });
            if (!read || cursor.sent == before)
                return; // busy, or not there yet: the next wake-up tries again
        }
        if (!connected || cursor.sent < cursor.newest)
            return;
    }
}

void PublishQueue::sendLive(const SendLive &send)
{
    while (!m_liveToSend.empty()) {
        const LiveReading &reading = m_liveToSend.front();
        const std::optional<int> mid = send(reading);
        if (!mid)
            break;
        sent(*mid, 0, reading.number);
        m_liveToSend.pop_front();
    }
}

void PublishQueue::dropLive()
{
    m_lost += static_cast<std::int64_t>(m_liveToSend.size());
    m_liveToSend.clear();
}

bool PublishQueue::acknowledged(int mid)
{
    const auto found = m_sequenceOfMid.find(mid);
    if (found == m_sequenceOfMid.end())
        return false;
    const std::uint64_t index = found->second - m_frontSequence;
    m_sequenceOfMid.erase(found);
    if (index >= m_inFlight.size())
        return true;
    m_inFlight[index].acked = true;
    // Acknowledged in order of sending, the session's mark moves on.
    while (!m_inFlight.empty() && m_inFlight.front().acked) {
        const InFlight &done = m_inFlight.front();
        if (done.session != 0) {
            Cursor &cursor = m_cursors[done.session];
            cursor.acked = std::max(cursor.acked, done.number);
            m_unpersisted.insert(done.session);
            const std::lock_guard lock(m_mutex);
            m_ackedShared[done.session] = cursor.acked;
        } else if (done.number != 0) {
            const std::lock_guard lock(m_mutex);
            m_liveAcked.insert(done.number);
        }
        ++m_acknowledged;
        m_inFlight.pop_front();
        ++m_frontSequence;
    }
    return true;
}

void PublishQueue::connectionLost()
{
    for (auto &[session, cursor] : m_cursors)
        cursor.sent = cursor.acked;
    m_lost += std::count_if(m_inFlight.begin(), m_inFlight.end(),
                            [](const InFlight &sent) { return sent.session == 0 && !sent.acked; });
    m_inFlight.clear();
    m_sequenceOfMid.clear();
    m_frontSequence = 0;
}

bool PublishQueue::idle() const
{
    if (!m_inFlight.empty() || !m_liveToSend.empty())
        return false;
    if (!m_journal.isOpen())
        return true;
    return std::all_of(m_cursors.begin(), m_cursors.end(),
                       [](const auto &entry) { return entry.second.sent >= entry.second.newest; });
}

void PublishQueue::persist(bool now)
{
    if (m_unpersisted.empty() || !m_journal.isOpen())
        return;
    if (!now && Clock::now() - m_lastPersist < kPersistEvery)
        return;
    std::vector<std::pair<std::int64_t, std::int64_t>> acked;
    for (std::int64_t session : m_unpersisted)
        acked.emplace_back(session, m_cursors[session].acked);
    if (!m_journal.setPublished(m_target, acked))
        return; // busy or full: kept, and tried again
    m_unpersisted.clear();
    m_lastPersist = Clock::now();
    // Sessions done and not the newest need no cursor any more.
    while (m_cursors.size() > 1 &&
           m_cursors.begin()->second.acked >= m_cursors.begin()->second.newest)
        m_cursors.erase(m_cursors.begin());
}

void PublishQueue::updateWaiting()
{
    std::int64_t waiting = 0;
    for (const auto &[session, cursor] : m_cursors)
        waiting += std::max<std::int64_t>(0, cursor.newest - cursor.acked);
    m_waiting = waiting;
}

std::int64_t PublishQueue::acknowledgedThrough(std::int64_t session) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_ackedShared.find(session);
    return found == m_ackedShared.end() ? 0 : found->second;
}

NumberRanges PublishQueue::liveAcknowledged() const
{
    const std::lock_guard lock(m_mutex);
    return m_liveAcked;
}

void PublishQueue::forgetLiveAcknowledged()
{
    const std::lock_guard lock(m_mutex);
    m_liveAcked.clear();
}

} // namespace ampertrace
