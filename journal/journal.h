// The journal: every reading the program or the recorder takes, kept in an
// SQLite file as it arrives, grouped in sessions, so that a crash, a power
// cut or a careless click loses none of them.
#pragma once

#include "journal/sqlite_database.h"
#include "log/iso_time.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ampertrace
{

// How a session ended.
enum class SessionEnd {
    Open,    // not ended: still recording, or the program was killed
    Clean,   // the program or recorder ended normally
    Cleared, // the log was cleared ("new")
    Limit,   // the log was cleared at its limit
    Failed,  // the recorder ended on a failure (an output that cannot be written)
};

// The word stored and printed for each end: "open", "clean", "cleared",
// "limit", "failed".
const char *sessionEndName(SessionEnd end);
std::optional<SessionEnd> sessionEndFromName(std::string_view name);

// Who recorded a session.
inline constexpr const char *kProgramSource = "program";
inline constexpr const char *kRecorderSource = "recorder";

struct SessionInfo {
    std::string port;
    bool simulated = false; // readings from the virtual meter
    std::string source = kProgramSource;
    std::string version;
    // Where the session's readings are published (see Journal::publishBacklog);
    // empty: nowhere. Registered with the session, in the same commit, so no
    // session that was meant to be published can be left out.
    std::string publishTarget;
};

struct SessionSummary {
    std::int64_t id = 0;
    std::string started; // ISO 8601 with milliseconds and UTC offset
    std::optional<std::string> ended;
    std::int64_t startedMs = 0; // UTC, milliseconds since 1970
    SessionEnd end = SessionEnd::Open;
    bool seen = false; // an unfinished session the user chose not to restore
    std::int64_t readings = 0;
    std::int64_t lastUtcMs = 0; // time of the newest reading, 0 without one
    SessionInfo info;
};

// One stored reading: the log's texts and value, the grid's texts, when it
// was taken, and the frame it came from, so it can be decoded again.
struct JournalRecord {
    std::int32_t number = 0;
    std::int64_t utcMs = 0;
    std::string time; // the log's time stamp text
    std::string function;
    std::string unit;
    std::string data;
    double value = 0;
    std::string gridFunction;
    std::string gridUnit;
    std::array<std::uint8_t, 14> frame{};
};

// How far a session's readings reached a publishing target: every record up
// to `acked` was acknowledged, `newest` is the last one in the journal.
struct PublishProgress {
    std::int64_t session = 0;
    std::int64_t acked = 0;
    std::int64_t newest = 0;
    bool simulated = false;
};

// How a session stands for a reader of the journal at `journal`: the end
// it was given, or for one never ended "seen" (not restored, on purpose),
// "interrupted" (its writer is gone: killed or crashed) or "open" (still
// being recorded).
std::string sessionStateWord(const SessionSummary &session, const std::filesystem::path &journal);

// The kinds of the journal's events: the meter's port lost and back (the
// system's reason as the detail), and a limit alarm's change of state (its
// JSON as the detail).
inline constexpr const char *kPortLostEvent = "port-lost";
inline constexpr const char *kPortBackEvent = "port-back";
inline constexpr const char *kAlarmEventKind = "alarm";

// Something that happened in a session besides its readings.
struct JournalEvent {
    std::int64_t atMs = 0;
    std::string at;   // ISO 8601
    std::string kind; // "port-lost", "port-back", "alarm" (its detail: the event's JSON)
    std::string detail;
};

// Records of a session that could not be read from a damaged journal: those
// numbered after `after` and before `next` (none: to the session's end).
struct RecordGap {
    std::int64_t after = 0;
    std::optional<std::int64_t> next;
};

// Reads rows of a table in the order of an integer key (those above
// `start`) and goes on past stretches that cannot be read. `scan(after,
// last)` reads the rows with a key above `after`, noting each one's key in
// `last`; `probe(after, first)` finds the first key above `after` (none at
// the end). A stretch found damaged is skipped and noted in `gaps`. Gives
// the first damage met, or any other failure (where it stops).
JournalStatus salvageByKey(
    const std::function<JournalStatus(std::int64_t after, std::int64_t &last)> &scan,
    const std::function<JournalStatus(std::int64_t after, std::optional<std::int64_t> &first)>
        &probe,
    std::vector<RecordGap> &gaps, std::int64_t start = 0);

// Sessions that could not be read (a damaged journal), with the reason:
// those numbered from `id` to `lastId` (none: and every one after it).
struct UnreadableSession {
    std::int64_t id = 0;
    std::optional<std::int64_t> lastId;
    JournalStatus status;
    // The session's own row, when only its readings could not all be read
    // (its number of readings and newest reading are then unknown).
    std::optional<SessionSummary> row;
};

// A session taken from a damaged journal into a new one: what it was, its
// records by number, its events, and how far `publishTarget` acknowledged it.
struct CarriedSession {
    std::int64_t id = 0;
    std::int64_t startedMs = 0;
    SessionInfo info;
    std::vector<JournalRecord> records;
    std::vector<JournalEvent> events;
    std::int64_t acked = 0;
};

// Runs SQLite's quick check over the file at `path` on a connection of its
// own (it reads the whole file: never on the user-interface thread). A
// damaged file gives JournalFault::Unreadable with the first finding; a
// check that could not run gives its own failure. `interruptible` is told
// the connection, so that another thread can stop the check
// (sqlite3_interrupt), and told nullptr when it is closed.
JournalStatus checkJournalIntegrity(const std::filesystem::path &path,
                                    const std::function<void(sqlite3 *)> &interruptible = {});

class Journal
{
public:
    // Longest a call waits for another program's write lock; past it the
    // write fails as Busy and is tried again later.
    static constexpr int kBusyWaitMs = 5;
    // Longest the opening for writing waits for readers to let the file go
    // (to switch it to write-ahead-log mode, or to bring its schema up to
    // date), and a reader for a writer's commit.
    static constexpr int kOpenWaitMs = 2000;
    static constexpr int kReadWaitMs = 2000;

    struct OpenOptions {
        // Records may be written by this connection; the readers (list and
        // export) open with false and never change the file.
        bool writable = true;
    };

    // Opens or creates the journal at `path`, in write-ahead-log mode, and
    // brings its schema up to date. A file that is not a database (or is
    // damaged) fails with JournalFault::Unreadable and is left as it is.
    // A reader (`writable` false) opens an existing file only and leaves it
    // as it was, byte for byte (see openJournalForReading).
    JournalStatus open(const std::filesystem::path &path, OpenOptions options);
    JournalStatus open(const std::filesystem::path &path) { return open(path, OpenOptions{}); }
    bool isOpen() const { return m_db.isOpen(); }
    void close();
    const std::filesystem::path &path() const { return m_path; }
    // False once the file at path() is no longer the one opened: moved aside
    // (by another program) or removed. The connection still reads and writes
    // the file it opened.
    bool isStillAtItsPath() const;

    // Starts a session now; its id comes back in `id`.
    JournalStatus beginSession(const SessionInfo &info, std::int64_t nowMs, std::int64_t &id);
    JournalStatus appendRecord(std::int64_t session, const JournalRecord &record);
    JournalStatus endSession(std::int64_t session, SessionEnd end, std::int64_t nowMs);
    JournalStatus markSeen(std::int64_t session);
    JournalStatus appendEvent(std::int64_t session, std::int64_t atMs, std::string_view kind,
                              std::string_view detail);
    JournalStatus events(std::int64_t session, std::vector<JournalEvent> &out);

    // Every session, oldest first.
    JournalStatus sessions(std::vector<SessionSummary> &out);
    JournalStatus session(std::int64_t id, std::optional<SessionSummary> &out);
    // A session's records, by number.
    JournalStatus records(std::int64_t session, std::vector<JournalRecord> &out);
    // The same one at a time, without holding them all.
    JournalStatus eachRecord(std::int64_t session,
                             const std::function<void(JournalRecord &&)> &take);

    // What can still be read of a damaged journal. The sessions whose
    // summary can be read, oldest first; each one that cannot is named in
    // `unreadable`. Fails only when not even the list of sessions can be read.
    JournalStatus readableSessions(std::vector<SessionSummary> &out,
                                   std::vector<UnreadableSession> &unreadable);
    // A session's records by number, going on past stretches that cannot be
    // read; each such stretch is noted in `gaps`. Fails with the first
    // failure when a stretch was skipped, or with any failure that is not
    // damage (where it stops).
    JournalStatus salvageRecords(std::int64_t session,
                                 const std::function<void(JournalRecord &&)> &take,
                                 std::vector<RecordGap> &gaps);
    // The number of `session`'s last record `target` acknowledged.
    JournalStatus publishedUpTo(std::string_view target, std::int64_t session, std::int64_t &acked);
    // Writes a session taken from another journal, with everything it
    // holds, in one transaction: under its own id when that is free here,
    // else under a new one; `id` gives the one it got.
    JournalStatus insertCarriedSession(const CarriedSession &carried, std::int64_t &id);

    // Records of `session` numbered after `after`, by number, at most `limit`.
    JournalStatus recordsAfter(std::int64_t session, std::int64_t after, int limit,
                               const std::function<void(JournalRecord &&)> &take);

    // Publishing: a target (the broker and the topic the readings go to) keeps,
    // per session, the number of the last record it acknowledged.
    JournalStatus registerPublishing(std::string_view target, std::int64_t session);
    // The sessions registered for `target` with records not yet acknowledged,
    // oldest first.
    JournalStatus publishBacklog(std::string_view target, std::vector<PublishProgress> &out);
    JournalStatus setPublished(std::string_view target,
                               const std::vector<std::pair<std::int64_t, std::int64_t>> &acked);

    // Deletes ended and seen sessions that started before `cutoffMs`, with
    // their records, and the sessions of `interrupted` (whose writers are
    // gone and whom nobody will be asked to restore). Any other session
    // never ended and never seen stays, and so does every one of `keep`.
    JournalStatus prune(std::int64_t cutoffMs, std::int64_t &pruned,
                        const std::vector<std::int64_t> &interrupted = {},
                        const std::vector<std::int64_t> &keep = {});

    // Sessions of `source` never ended and never seen, with the time of their
    // newest reading (or their start, without one).
    JournalStatus unendedSessions(std::string_view source,
                                  std::vector<std::pair<std::int64_t, std::int64_t>> &out);

    // For tests of a full disk: the file may grow to at most `pages` pages.
    JournalStatus limitPages(std::int64_t pages);

    sqlite3 *handle() const { return m_db.handle(); }

private:
    JournalStatus migrate();
    JournalStatus keepSessionIdsUnique();
    JournalStatus prepareWriters();
    JournalStatus insertSession(const SessionInfo &info, std::int64_t nowMs, std::int64_t &id);
    // Runs `work` in one write transaction: committed when it succeeds, else
    // rolled back (its statements must be finished when it returns).
    JournalStatus inTransaction(const std::function<JournalStatus()> &work);

    std::filesystem::path m_path;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> m_fileId; // device, inode
    SqliteDatabase m_db;
    SqliteStatement m_insertRecord;
    SqliteStatement m_insertSession;
    SqliteStatement m_endSession;
};

} // namespace ampertrace
