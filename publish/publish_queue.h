// What the publisher has to send of the readings, and how far the broker
// has them. With a journal, per session: the newest record committed, the
// last one sent and the last one the broker acknowledged, that last one kept
// in the journal too, so that publishing picks up there after a reconnect or
// a restart. Besides, the live readings the journal does not hold, sent as
// they come and lost while the broker is away. Of all of them, at most a
// window is sent and not yet acknowledged, and the acknowledgements move the
// sessions' marks in the order of sending.
//
// Used on the publisher's thread, but for the figures and acknowledgements
// other threads read (under a lock of its own).
#pragma once

#include "decoder/meter_frame.h"
#include "journal/journal.h"
#include "log/number_ranges.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

namespace ampertrace
{

class PublishQueue
{
public:
    // A reading the journal does not hold, as its JSON object; `number` is
    // the record's, for liveAcknowledged() (0: none).
    struct LiveReading {
        std::string json;
        MeterFrame frame;
        std::int64_t number = 0;
    };
    // Sends a reading: the id the broker acknowledges it by, or none when
    // the connection dropped.
    using SendRecord = std::function<std::optional<int>(
        std::int64_t session, const JournalRecord &record, bool simulated)>;
    using SendLive = std::function<std::optional<int>(const LiveReading &reading)>;

    // `journal` empty: live readings only. `target` names the broker and the
    // meter's topics, under which the journal keeps the marks.
    PublishQueue(std::filesystem::path journal, std::string target, std::size_t window);

    // On the publisher's thread.
    //
    // The thread begins: the marks are kept once a second from now.
    void begin();
    // The journal holds these sessions' records up to the numbers given.
    void takeCommits(const std::map<std::int64_t, std::int64_t> &commits);
    void addLive(LiveReading reading);
    // Opens the journal (again, after it was moved aside), at most once a
    // second, and reads how far each session was published.
    void ensureJournal();
    bool journalOpen() const { return m_journal.isOpen(); }
    // Sends the journal's records from each session's mark, sessions oldest
    // first, as far as the window allows.
    void forward(const SendRecord &send);
    void sendLive(const SendLive &send);
    // Without a connection the live readings are lost.
    void dropLive();
    // The broker acknowledged message `mid`: false when it was no reading.
    bool acknowledged(int mid);
    // The connection dropped: what was sent and not acknowledged goes again
    // from the journal; live readings have nowhere to come from again.
    void connectionLost();
    // Nothing in flight, nothing waiting.
    bool idle() const;
    // Keeps the acknowledged marks in the journal: once a second, or `now`.
    void persist(bool now);
    void updateWaiting();

    // From any thread.
    //
    // Readings in the journal the broker has not acknowledged yet.
    std::int64_t waiting() const { return m_waiting.load(); }
    std::int64_t acknowledgedCount() const { return m_acknowledged.load(); }
    // Live readings the broker did not get.
    std::int64_t lost() const { return m_lost.load(); }
    std::int64_t acknowledgedThrough(std::int64_t session) const;
    NumberRanges liveAcknowledged() const;
    void forgetLiveAcknowledged();

private:
    struct Cursor {
        std::int64_t acked = 0;  // acknowledged, all up to this number
        std::int64_t sent = 0;   // published, all up to this number
        std::int64_t newest = 0; // in the journal
        bool simulated = false;
    };
    struct InFlight {
        std::int64_t session = 0; // 0: a live reading, not a journal record
        std::int64_t number = 0;  // of the record (a live one's, if it has one)
        bool acked = false;
    };

    void loadBacklog();
    void sent(int mid, std::int64_t session, std::int64_t number);

    std::filesystem::path m_journalPath;
    std::string m_target;
    std::size_t m_window;

    // Shared with other threads.
    mutable std::mutex m_mutex;
    std::map<std::int64_t, std::int64_t> m_ackedShared; // session -> acknowledged through
    NumberRanges m_liveAcked;
    std::atomic<std::int64_t> m_waiting{0};
    std::atomic<std::int64_t> m_acknowledged{0};
    std::atomic<std::int64_t> m_lost{0};

    // The publisher's thread only.
    Journal m_journal;
    std::chrono::steady_clock::time_point m_nextJournalTry;
    std::map<std::int64_t, Cursor> m_cursors;
    std::set<std::int64_t> m_unpersisted;
    std::chrono::steady_clock::time_point m_lastPersist;
    std::deque<LiveReading> m_liveToSend;
    std::deque<InFlight> m_inFlight;
    std::uint64_t m_frontSequence = 0;
    std::unordered_map<int, std::uint64_t> m_sequenceOfMid;
};

} // namespace ampertrace
