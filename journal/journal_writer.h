// The journal as a listener of the recording: sessions follow the log (a
// clearing ends one, the next record starts the next), every record is
// committed as it is stored, and what cannot be written for now (a full disk,
// a read-only folder, another program's lock) waits in memory, in order, and
// is written once the journal can be written again.
#pragma once

#include "journal/durable_sync.h"
#include "journal/integrity_check.h"
#include "journal/journal.h"
#include "journal/session_lock.h"
#include "log/record_listener.h"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ampertrace
{

// A stored record as the journal keeps it.
JournalRecord journalRecordOf(const StoredRecord &stored);

// A journal that could not be read was moved aside and a new one started.
struct JournalMovedAside {
    std::filesystem::path journal; // where the new one is
    // Where the old one went; none when it was not this program that moved
    // it (another one did, or it was removed while in use).
    std::optional<std::filesystem::path> aside;
    // Readings of the session being recorded that were already in the old
    // journal: carried over into the new one, and those that could be read
    // back neither from it nor from memory.
    std::int64_t carried = 0;
    std::int64_t lost = 0;
};

// What the user is told of it, once: one sentence, in lower case and
// without its full stop ("the journal /x/j.db could not be read; ...").
std::string movedAsideText(const JournalMovedAside &moved);

class JournalWriter : public RecordListener
{
public:
    // Records waiting while the journal cannot be written; beyond this many
    // the newest are not journaled (the log in memory still holds them).
    static constexpr std::size_t kMaxBacklog = 200000;
    // A failed write is tried again after this long at the soonest.
    static constexpr std::int64_t kRetryMs = 1000;

    struct Events {
        // The journal stopped taking records, with the reason.
        std::function<void(const JournalStatus &)> faulted;
        // It takes them again; everything kept in memory meanwhile is written.
        std::function<void()> resumed;
        // A record is in the file (committed; readable by other connections).
        std::function<void(std::int64_t session, std::int64_t number)> recordCommitted;
        // The journal could not be read (not a database, or damaged) and
        // was moved aside; a new one takes the records from now on.
        std::function<void(const JournalMovedAside &)> movedAside;
    };

    // `sessionInfo` tells the port and kind of readings when a session
    // starts; at most `maxBacklog` records wait while it cannot be written.
    JournalWriter(std::filesystem::path path, std::function<SessionInfo()> sessionInfo,
                  std::function<std::int64_t()> nowMs = utcNowMs,
                  std::size_t maxBacklog = kMaxBacklog);
    ~JournalWriter() override;

    void setEvents(Events events) { m_events = std::move(events); }

    struct StartResult {
        JournalStatus status;
        // An unreadable journal was moved here and a new one started.
        std::optional<std::filesystem::path> movedAside;
        std::int64_t pruned = 0; // sessions removed for their age
    };
    // Opens the journal; an unreadable one is moved aside and a new one
    // created. Then removes ended and seen sessions older than `keepDays`
    // (0 keeps everything), and the recorder's sessions whose recorder is
    // gone once their newest reading is that old: nobody is asked to restore
    // them; the sessions of `keep` (one shown, or asked for) stay. A journal
    // that was there already is checked for damage on a thread of its own;
    // retry() takes the finding. Damage found by the check or by any
    // statement moves the journal aside too, and the session being recorded
    // goes on in the new one with the readings it had.
    StartResult start(int keepDays, const std::vector<std::int64_t> &keep = {});

    // Sessions of this program that never ended and that no running program
    // records into: left by a crash or a kill. Newest first.
    std::vector<SessionSummary> unfinishedSessions();
    bool loadRecords(std::int64_t session, const std::function<void(JournalRecord &&)> &take);
    bool loadRecords(std::int64_t session, std::vector<JournalRecord> &out);
    // Goes on recording into `session` (its records were put back into the log);
    // a publishing target of this program's sessions is registered for it too.
    bool adopt(std::int64_t session);
    // The user chose not to restore `session`: it stays, marked as seen.
    bool markSeen(std::int64_t session);

    void recordStored(const StoredRecord &stored) override;
    void logCleared(LogClearCause cause) override;
    // The recording ends: the session ends as `end` and everything is made
    // durable. endCleanly() is end(SessionEnd::Clean).
    void end(SessionEnd end);
    void endCleanly() { end(SessionEnd::Clean); }
    // Notes an event in the open session (none is opened for it), as of
    // `atMs` (UTC; none: now).
    void noteEvent(std::string kind, std::string detail, std::optional<std::int64_t> atMs = {});

    // Tries what waits again, if the last failed try is long enough ago; with
    // nothing waiting it costs nothing. Takes the damage check's finding.
    // Whatever is written goes to the file at the path: a journal moved away
    // or removed meanwhile is followed, with the session being recorded.
    void retry();
    // retry() has work: records wait, or the damage check's finding does.
    bool needsRetry() const { return !m_ops.empty() || m_check != nullptr; }

    // Each record that waits to be written, oldest first, with the session it
    // goes into (0 while that session is not in the file yet).
    void forEachWaitingRecord(
        const std::function<void(std::int64_t session, const JournalRecord &)> &take) const;

    bool isFaulted() const { return m_faulted; }
    std::size_t backlog() const { return m_ops.size(); }
    std::size_t notJournaled() const { return m_dropped; }
    std::int64_t currentSession() const { return m_session; }
    Journal &journal() { return m_journal; }
    DurableSync *durableSync() const { return m_sync.get(); }
    const std::filesystem::path &path() const { return m_path; }

private:
    struct Op {
        enum class Kind { Begin, Record, End, Event, Carry } kind = Kind::Record;
        JournalRecord record;
        std::string eventKind;
        std::string eventDetail;
        SessionEnd end = SessionEnd::Clean;
        std::int64_t atMs = 0;
        std::unique_ptr<CarriedSession> carried; // for Carry
    };

    void push(Op op);
    void flush(bool force);
    JournalStatus apply(const Op &op);
    void fail(const JournalStatus &status);
    void endSession(SessionEnd end);
    JournalStatus openJournal();
    // Opens the journal, moving aside a file that is not a database.
    JournalStatus openOrMoveAside();
    // A statement's result: damage found by it replaces the journal at once.
    bool damageHandled(const JournalStatus &status);
    void takeCheckFinding();
    // The journal's file is damaged (moved aside here) or gone from its path:
    // the session being recorded is carried into a new journal there, first
    // of what waits. False when the damaged file could not be moved aside.
    bool replaceJournal(bool damaged);
    void tell(const JournalMovedAside &moved);

    std::filesystem::path m_path;
    std::function<SessionInfo()> m_sessionInfo;
    std::function<std::int64_t()> m_nowMs;
    Events m_events;
    Journal m_journal;
    std::unique_ptr<DurableSync> m_sync;
    SessionLock m_lock;
    std::deque<Op> m_ops;
    bool m_sessionQueued = false; // a session is open or its start waits in m_ops
    std::int64_t m_session = 0;   // the open session in the file, 0 for none
    bool m_faulted = false;
    std::int64_t m_nextTryMs = 0;
    std::size_t m_dropped = 0;
    // The damage check of a journal that was there before; while its finding
    // is not taken, the session's records and events written meanwhile are
    // kept here too: a damaged file may not give them back.
    std::unique_ptr<IntegrityCheck> m_check;
    std::vector<JournalRecord> m_uncheckedRecords;
    std::vector<JournalEvent> m_uncheckedEvents;
    // The open session as it began, and its newest number in the file.
    SessionInfo m_currentInfo;
    std::int64_t m_currentStartedMs = 0;
    std::int64_t m_newestCommitted = 0;
    bool m_cannotMoveAside = false;
    std::int64_t m_nextPathLookMs = 0; // when flush() looks whether the path still names the file
    std::optional<JournalMovedAside> m_movedAtStart;
    bool m_starting = false;
    std::size_t m_maxBacklog;
};

} // namespace ampertrace
