#include "journal/journal.h"

#include "journal/session_lock.h"

#include <sys/stat.h>

#include <algorithm>

namespace ampertrace
{

namespace
{

// The schema, one step per version; PRAGMA user_version holds the version reached.
constexpr const char *kSchemaSteps[] = {
    // 1: sessions and their records.
    "CREATE TABLE sessions("
    " id INTEGER PRIMARY KEY,"
    " started TEXT NOT NULL,"
    " started_ms INTEGER NOT NULL,"
    " ended TEXT,"
    " end_kind TEXT NOT NULL DEFAULT 'open',"
    " seen INTEGER NOT NULL DEFAULT 0,"
    " port TEXT NOT NULL,"
    " simulated INTEGER NOT NULL,"
    " source TEXT NOT NULL,"
    " version TEXT NOT NULL);"
    "CREATE TABLE records("
    " session INTEGER NOT NULL REFERENCES sessions(id),"
    " number INTEGER NOT NULL,"
    " utc_ms INTEGER NOT NULL,"
    " time TEXT NOT NULL,"
    " function TEXT NOT NULL,"
    " unit TEXT NOT NULL,"
    " data TEXT NOT NULL,"
    " value REAL NOT NULL,"
    " grid_function TEXT NOT NULL,"
    " grid_unit TEXT NOT NULL,"
    " frame BLOB NOT NULL,"
    " PRIMARY KEY(session, number)) WITHOUT ROWID;",
    // 2: events of a session (the port lost and back), in time order.
    "CREATE TABLE events("
    " session INTEGER NOT NULL REFERENCES sessions(id),"
    " at_ms INTEGER NOT NULL,"
    " at TEXT NOT NULL,"
    " kind TEXT NOT NULL,"
    " detail TEXT NOT NULL);"
    "CREATE INDEX events_of_session ON events(session, at_ms);",
    // 3: how far each session reached each publishing target.
    "CREATE TABLE published("
    " target TEXT NOT NULL,"
    " session INTEGER NOT NULL REFERENCES sessions(id),"
    " acked INTEGER NOT NULL DEFAULT 0,"
    " PRIMARY KEY(target, session)) WITHOUT ROWID;",
};
constexpr int kSchemaVersion = static_cast<int>(std::size(kSchemaSteps));

constexpr const char *kSessionColumns =
    "SELECT s.id, s.started, s.started_ms, s.ended, s.end_kind, s.seen, s.port, s.simulated,"
    " s.source, s.version,"
    " (SELECT count(*) FROM records r WHERE r.session = s.id),"
    " (SELECT max(utc_ms) FROM records r WHERE r.session = s.id)"
    " FROM sessions s ";

SessionSummary sessionFromRow(const SqliteStatement &row)
{
    SessionSummary s;
    s.id = row.integer(0);
    s.started = row.text(1);
    s.startedMs = row.integer(2);
    s.ended = row.optionalText(3);
    s.end = sessionEndFromName(row.text(4)).value_or(SessionEnd::Open);
    s.seen = row.integer(5) != 0;
    s.info.port = row.text(6);
    s.info.simulated = row.integer(7) != 0;
    s.info.source = row.text(8);
    s.info.version = row.text(9);
    s.readings = row.integer(10);
    s.lastUtcMs = row.integer(11);
    return s;
}

JournalStatus collectSessions(SqliteStatement &query, std::vector<SessionSummary> &out)
{
    int code;
    while ((code = query.step()) == SQLITE_ROW)
        out.push_back(sessionFromRow(query));
    JournalStatus result = query.status(code);
    query.reset();
    return result;
}

} // namespace

const char *sessionEndName(SessionEnd end)
{
    switch (end) {
    case SessionEnd::Open:
        return "open";
    case SessionEnd::Clean:
        return "clean";
    case SessionEnd::Cleared:
        return "cleared";
    case SessionEnd::Limit:
        return "limit";
    case SessionEnd::Failed:
        return "failed";
    }
    return "open";
}

std::optional<SessionEnd> sessionEndFromName(std::string_view name)
{
    for (SessionEnd end : {SessionEnd::Open, SessionEnd::Clean, SessionEnd::Cleared,
                           SessionEnd::Limit, SessionEnd::Failed})
        if (name == sessionEndName(end))
            return end;
    return std::nullopt;
}

std::string sessionStateWord(const SessionSummary &session, const std::filesystem::path &journal)
{
    if (session.end != SessionEnd::Open)
        return sessionEndName(session.end);
    if (session.seen)
        return "seen";
    return SessionLock::isFree(journal, session.id) ? "interrupted" : "open";
}

JournalStatus checkJournalIntegrity(const std::filesystem::path &path,
                                    const std::function<void(sqlite3 *)> &interruptible)
{
    SqliteDatabase db;
    JournalStatus result = db.open(path, Journal::kBusyWaitMs, true);
    if (!result)
        return result;
    if (interruptible)
        interruptible(db.handle());
    SqliteStatement check = db.prepare("PRAGMA quick_check(1)", result);
    if (result) {
        const int code = check.step();
        if (code == SQLITE_ROW) {
            const std::string finding = check.text(0);
            if (finding != "ok")
                result = {JournalFault::Unreadable, finding};
        } else {
            result = check.status(code);
        }
    }
    check = {};
    if (interruptible)
        interruptible(nullptr);
    return result;
}

JournalStatus Journal::open(const std::filesystem::path &path, OpenOptions options)
{
    close();
    m_path = path;
    if (!options.writable) {
        // A reader leaves the file as it was: no switch of its journal mode,
        // no schema brought up to date, nothing left beside it.
        JournalStatus opened = m_db.openForReading(path, kReadWaitMs);
        if (opened)
            opened = m_db.execute("PRAGMA cache_size=-512");
        if (!opened)
            close();
        return opened;
    }
    if (JournalStatus opened = m_db.open(path, kBusyWaitMs); !opened)
        return opened;
    struct stat file {
    };
    if (::stat(path.c_str(), &file) == 0)
        m_fileId = std::pair<std::uint64_t, std::uint64_t>(file.st_dev, file.st_ino);
    // The switch to write-ahead-log mode (from a copy in rollback mode) and
    // a step of the schema wait for every reader of the file to finish: in
    // rollback mode a reader holds the file for as long as it reads.
    m_db.setBusyWait(kOpenWaitMs);
    // A file that is not a database opens without complaint: the first
    // statement that reads it says so.
    JournalStatus result = m_db.execute("PRAGMA journal_mode=WAL");
    // Commits reach the operating system at once (a killed process loses
    // nothing); the syncing to the disk is left to the checkpoints, which a
    // thread of their own runs, never this connection. Once checkpointed, the
    // write-ahead log starts again from its beginning and is cut back to 4 MB.
    // Records are only appended: half a megabyte of page cache holds the
    // pages being written, however long the journal grows.
    if (result)
        result = m_db.execute("PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0;"
                              " PRAGMA foreign_keys=ON; PRAGMA journal_size_limit=4194304;"
                              " PRAGMA cache_size=-512");
    if (result)
        result = migrate();
    if (result)
        result = keepSessionIdsUnique();
    if (result)
        result = prepareWriters();
    m_db.setBusyWait(kBusyWaitMs);
    if (!result)
        close();
    return result;
}

JournalStatus Journal::keepSessionIdsUnique()
{
    // A session's id is named in files, JSON lines and on the broker: it is
    // never given again, not even once the newest session was removed (an
    // INTEGER PRIMARY KEY alone takes the highest id there plus one). The
    // sessions table is made anew with AUTOINCREMENT, which keeps the
    // highest id ever given in sqlite_sequence. Its columns stay as they
    // are and the schema's version with them, so that an earlier version of
    // the program reads and writes the journal as before, and its new
    // sessions get new ids too.
    const auto done = [this](JournalStatus &result) {
        SqliteStatement query = m_db.prepare("SELECT sql LIKE '%AUTOINCREMENT%' FROM sqlite_master"
                                             " WHERE type = 'table' AND name = 'sessions'",
                                             result);
        if (!result)
            return false;
        const int code = query.step();
        result = query.status(code);
        return code == SQLITE_ROW && query.integer(0) != 0;
    };
    JournalStatus result;
    if (done(result) || !result)
        return result;
    // Foreign keys cannot be switched inside a transaction: off while the
    // table the others refer to is replaced.
    if (result = m_db.execute("PRAGMA foreign_keys=OFF"); !result)
        return result;
    result = inTransaction([&] {
        JournalStatus made;
        if (done(made) || !made)
            return made; // another program did it meanwhile
        return m_db.execute(
            "CREATE TABLE sessions_unique("
            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
            " started TEXT NOT NULL,"
            " started_ms INTEGER NOT NULL,"
            " ended TEXT,"
            " end_kind TEXT NOT NULL DEFAULT 'open',"
            " seen INTEGER NOT NULL DEFAULT 0,"
            " port TEXT NOT NULL,"
            " simulated INTEGER NOT NULL,"
            " source TEXT NOT NULL,"
            " version TEXT NOT NULL);"
            "INSERT INTO sessions_unique(id, started, started_ms, ended, end_kind, seen, port,"
            " simulated, source, version) SELECT id, started, started_ms, ended, end_kind, seen,"
            " port, simulated, source, version FROM sessions;"
            "DROP TABLE sessions;"
            "ALTER TABLE sessions_unique RENAME TO sessions;");
    });
    const JournalStatus keys = m_db.execute("PRAGMA foreign_keys=ON");
    return result ? keys : result;
}

void Journal::close()
{
    m_insertRecord = {};
    m_insertSession = {};
    m_endSession = {};
    m_db.close();
    m_fileId.reset();
}

bool Journal::isStillAtItsPath() const
{
    if (!m_fileId)
        return true;
    struct stat file {
    };
    return ::stat(m_path.c_str(), &file) == 0 &&
           std::pair<std::uint64_t, std::uint64_t>(file.st_dev, file.st_ino) == *m_fileId;
}

JournalStatus Journal::migrate()
{
    JournalStatus result;
    SqliteStatement version = m_db.prepare("PRAGMA user_version", result);
    if (!result)
        return result;
    const int code = version.step();
    if (code != SQLITE_ROW)
        return version.status(code);
    const auto reached = static_cast<int>(version.integer(0));
    version.reset();
    if (reached > kSchemaVersion)
        return {JournalFault::TooNew, "the journal was written by a newer version of Ampertrace"};
    for (int step = reached; step < kSchemaVersion; ++step) {
        const std::string sql = std::string("BEGIN IMMEDIATE;") + kSchemaSteps[step] +
                                "PRAGMA user_version=" + std::to_string(step + 1) + ";COMMIT;";
        if (JournalStatus stepped = m_db.execute(sql.c_str()); !stepped) {
            m_db.execute("ROLLBACK");
            return stepped;
        }
    }
    return result;
}

JournalStatus Journal::prepareWriters()
{
    JournalStatus result;
    m_insertRecord = m_db.prepare(
        "INSERT INTO records(session, number, utc_ms, time, function, unit, data, value,"
        " grid_function, grid_unit, frame) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
        result);
    if (!result)
        return result;
    m_insertSession =
        m_db.prepare("INSERT INTO sessions(started, started_ms, port, simulated, source, version)"
                     " VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                     result);
    if (!result)
        return result;
    m_endSession =
        m_db.prepare("UPDATE sessions SET ended = ?2, end_kind = ?3 WHERE id = ?1", result);
    return result;
}

JournalStatus Journal::beginSession(const SessionInfo &info, std::int64_t nowMs, std::int64_t &id)
{
    if (info.publishTarget.empty())
        return insertSession(info, nowMs, id);
    std::int64_t made = 0;
    const JournalStatus result = inTransaction([&] {
        JournalStatus inserted = insertSession(info, nowMs, made);
        return inserted ? registerPublishing(info.publishTarget, made) : inserted;
    });
    if (result)
        id = made;
    return result;
}

JournalStatus Journal::insertSession(const SessionInfo &info, std::int64_t nowMs, std::int64_t &id)
{
    m_insertSession.bind(1, isoLocalTime(nowMs));
    m_insertSession.bind(2, nowMs);
    m_insertSession.bind(3, info.port);
    m_insertSession.bind(4, std::int64_t{info.simulated ? 1 : 0});
    m_insertSession.bind(5, info.source);
    m_insertSession.bind(6, info.version);
    JournalStatus result = m_insertSession.run();
    if (result)
        id = m_db.lastInsertId();
    return result;
}

JournalStatus Journal::appendRecord(std::int64_t session, const JournalRecord &record)
{
    SqliteStatement &insert = m_insertRecord;
    insert.bind(1, session);
    insert.bind(2, std::int64_t{record.number});
    insert.bind(3, record.utcMs);
    insert.bind(4, record.time);
    insert.bind(5, record.function);
    insert.bind(6, record.unit);
    insert.bind(7, record.data);
    insert.bind(8, record.value);
    insert.bind(9, record.gridFunction);
    insert.bind(10, record.gridUnit);
    insert.bind(11, std::span<const std::uint8_t>(record.frame));
    return insert.run();
}

JournalStatus Journal::endSession(std::int64_t session, SessionEnd end, std::int64_t nowMs)
{
    m_endSession.bind(1, session);
    m_endSession.bind(2, isoLocalTime(nowMs));
    m_endSession.bind(3, std::string_view(sessionEndName(end)));
    return m_endSession.run();
}

JournalStatus Journal::appendEvent(std::int64_t session, std::int64_t atMs, std::string_view kind,
                                   std::string_view detail)
{
    JournalStatus result;
    SqliteStatement insert = m_db.prepare(
        "INSERT INTO events(session, at_ms, at, kind, detail) VALUES(?1, ?2, ?3, ?4, ?5)", result);
    if (!result)
        return result;
    insert.bind(1, session);
    insert.bind(2, atMs);
    insert.bind(3, isoLocalTime(atMs));
    insert.bind(4, kind);
    insert.bind(5, detail);
    return insert.run();
}

JournalStatus Journal::events(std::int64_t session, std::vector<JournalEvent> &out)
{
    JournalStatus result;
    SqliteStatement query = m_db.prepare(
        "SELECT at_ms, at, kind, detail FROM events WHERE session = ?1 ORDER BY at_ms, rowid",
        result);
    if (!result)
        return result;
    query.bind(1, session);
    int code;
    while ((code = query.step()) == SQLITE_ROW)
        out.push_back({query.integer(0), query.text(1), query.text(2), query.text(3)});
    result = query.status(code);
    query.reset();
    return result;
}

JournalStatus Journal::markSeen(std::int64_t session)
{
    JournalStatus result;
    SqliteStatement update = m_db.prepare("UPDATE sessions SET seen = 1 WHERE id = ?1", result);
    if (!result)
        return result;
    update.bind(1, session);
    return update.run();
}

JournalStatus Journal::sessions(std::vector<SessionSummary> &out)
{
    JournalStatus result;
    SqliteStatement query =
        m_db.prepare((std::string(kSessionColumns) + "ORDER BY s.id").c_str(), result);
    if (!result)
        return result;
    return collectSessions(query, out);
}

JournalStatus Journal::session(std::int64_t id, std::optional<SessionSummary> &out)
{
    out.reset();
    JournalStatus result;
    SqliteStatement query =
        m_db.prepare((std::string(kSessionColumns) + "WHERE s.id = ?1").c_str(), result);
    if (!result)
        return result;
    query.bind(1, id);
    std::vector<SessionSummary> found;
    result = collectSessions(query, found);
    if (result && !found.empty())
        out = std::move(found.front());
    return result;
}

JournalStatus Journal::records(std::int64_t session, std::vector<JournalRecord> &out)
{
    return eachRecord(session, [&out](JournalRecord &&r) { out.push_back(std::move(r)); });
}

namespace
{
constexpr const char *kRecordColumns =
    "SELECT number, utc_ms, time, function, unit, data, value, grid_function, grid_unit,"
    " frame FROM records ";

JournalRecord recordFromRow(const SqliteStatement &row)
{
    JournalRecord r;
    r.number = static_cast<std::int32_t>(row.integer(0));
    r.utcMs = row.integer(1);
    r.time = row.text(2);
    r.function = row.text(3);
    r.unit = row.text(4);
    r.data = row.text(5);
    r.value = row.real(6);
    r.gridFunction = row.text(7);
    r.gridUnit = row.text(8);
    const std::span<const std::uint8_t> frame = row.blob(9);
    for (std::size_t i = 0; i < r.frame.size() && i < frame.size(); ++i)
        r.frame[i] = frame[i];
    return r;
}

JournalStatus collectRecords(SqliteStatement &query,
                             const std::function<void(JournalRecord &&)> &take)
{
    int code;
    while ((code = query.step()) == SQLITE_ROW)
        take(recordFromRow(query));
    JournalStatus result = query.status(code);
    query.reset();
    return result;
}
} // namespace

JournalStatus Journal::eachRecord(std::int64_t session,
                                  const std::function<void(JournalRecord &&)> &take)
{
    JournalStatus result;
    SqliteStatement query = m_db.prepare(
        (std::string(kRecordColumns) + "WHERE session = ?1 ORDER BY number").c_str(), result);
    if (!result)
        return result;
    query.bind(1, session);
    return collectRecords(query, take);
}

JournalStatus Journal::recordsAfter(std::int64_t session, std::int64_t after, int limit,
                                    const std::function<void(JournalRecord &&)> &take)
{
    JournalStatus result;
    SqliteStatement query =
        m_db.prepare((std::string(kRecordColumns) +
                      "WHERE session = ?1 AND number > ?2 ORDER BY number LIMIT ?3")
                         .c_str(),
                     result);
    if (!result)
        return result;
    query.bind(1, session);
    query.bind(2, after);
    query.bind(3, std::int64_t{limit});
    return collectRecords(query, take);
}

JournalStatus salvageByKey(
    const std::function<JournalStatus(std::int64_t after, std::int64_t &last)> &scan,
    const std::function<JournalStatus(std::int64_t after, std::optional<std::int64_t> &first)>
        &probe,
    std::vector<RecordGap> &gaps, std::int64_t start)
{
    // A damaged page holds some tens of keys: across the first few thousand
    // keys past a failure every one is tried, so that an intact page between
    // damaged ones is read too (and where reading goes on does not depend on
    // where it began); beyond, doubling steps, then halving ones back.
    constexpr std::int64_t kOneByOne = 4096;
    constexpr std::int64_t kFurthest = std::int64_t{1} << 40;
    JournalStatus firstFailure = JournalStatus::ok();
    std::int64_t last = start;
    for (;;) {
        const JournalStatus scanned = scan(last, last);
        if (scanned)
            break;
        if (scanned.fault != JournalFault::Unreadable)
            return scanned;
        if (firstFailure)
            firstFailure = scanned;
        // The scan failed just after `last`: find where reading can go on.
        std::int64_t failed = last;
        std::int64_t reached = 0;
        std::optional<std::int64_t> found;
        bool reachable = false;
        for (std::int64_t step = 1; step <= kFurthest;
             step = step < kOneByOne ? step + 1 : step * 2) {
            const JournalStatus probed = probe(last + step, found);
            if (probed) {
                reached = last + step;
                reachable = true;
                break;
            }
            if (probed.fault != JournalFault::Unreadable)
                return probed;
            failed = last + step;
        }
        if (!reachable) {
            gaps.push_back({last, std::nullopt});
            break;
        }
        while (reached - failed > 1) {
            const std::int64_t middle = failed + (reached - failed) / 2;
            std::optional<std::int64_t> first;
            const JournalStatus probed = probe(middle, first);
            if (probed) {
                reached = middle;
                found = first;
            } else if (probed.fault == JournalFault::Unreadable) {
                failed = middle;
            } else {
                return probed;
            }
        }
        gaps.push_back({last, found});
        if (!found)
            break;
        last = *found - 1; // the next scan starts at the first key found readable
    }
    return firstFailure;
}

JournalStatus Journal::salvageRecords(std::int64_t session,
                                      const std::function<void(JournalRecord &&)> &take,
                                      std::vector<RecordGap> &gaps)
{
    JournalStatus result;
    SqliteStatement scan = m_db.prepare(
        (std::string(kRecordColumns) + "WHERE session = ?1 AND number > ?2 ORDER BY number")
            .c_str(),
        result);
    if (!result)
        return result;
    SqliteStatement probe = m_db.prepare(
        "SELECT number FROM records WHERE session = ?1 AND number > ?2 ORDER BY number LIMIT 1",
        result);
    if (!result)
        return result;
    std::vector<RecordGap> found;
    result = salvageByKey(
        [&](std::int64_t after, std::int64_t &last) {
            scan.bind(1, session);
            scan.bind(2, after);
            int code;
            while ((code = scan.step()) == SQLITE_ROW) {
                JournalRecord record = recordFromRow(scan);
                last = record.number;
                take(std::move(record));
            }
            const JournalStatus done = scan.status(code);
            scan.reset();
            return done;
        },
        [&](std::int64_t after, std::optional<std::int64_t> &first) {
            probe.bind(1, session);
            probe.bind(2, after);
            const int code = probe.step();
            first.reset();
            if (code == SQLITE_ROW)
                first = probe.integer(0);
            const JournalStatus done = probe.status(code);
            probe.reset();
            return done;
        },
        found);
    gaps.insert(gaps.end(), found.begin(), found.end());
    return result;
}

JournalStatus Journal::readableSessions(std::vector<SessionSummary> &out,
                                        std::vector<UnreadableSession> &unreadable)
{
    JournalStatus result;
    SqliteStatement scan = m_db.prepare(
        "SELECT id, started, started_ms, ended, end_kind, seen, port, simulated, source, version"
        " FROM sessions WHERE id > ?1 ORDER BY id",
        result);
    if (!result)
        return result;
    SqliteStatement probe =
        m_db.prepare("SELECT id FROM sessions WHERE id > ?1 ORDER BY id LIMIT 1", result);
    if (!result)
        return result;
    SqliteStatement counts =
        m_db.prepare("SELECT count(*), max(utc_ms) FROM records WHERE session = ?1", result);
    if (!result)
        return result;
    std::vector<SessionSummary> rows;
    std::vector<RecordGap> gaps;
    const JournalStatus listed = salvageByKey(
        [&](std::int64_t after, std::int64_t &last) {
            scan.bind(1, after);
            int code;
            while ((code = scan.step()) == SQLITE_ROW) {
                SessionSummary s;
                s.id = scan.integer(0);
                s.started = scan.text(1);
                s.startedMs = scan.integer(2);
                s.ended = scan.optionalText(3);
                s.end = sessionEndFromName(scan.text(4)).value_or(SessionEnd::Open);
                s.seen = scan.integer(5) != 0;
                s.info.port = scan.text(6);
                s.info.simulated = scan.integer(7) != 0;
                s.info.source = scan.text(8);
                s.info.version = scan.text(9);
                last = s.id;
                rows.push_back(std::move(s));
            }
            const JournalStatus done = scan.status(code);
            scan.reset();
            return done;
        },
        [&](std::int64_t after, std::optional<std::int64_t> &first) {
            probe.bind(1, after);
            const int code = probe.step();
            first.reset();
            if (code == SQLITE_ROW)
                first = probe.integer(0);
            const JournalStatus done = probe.status(code);
            probe.reset();
            return done;
        },
        gaps);
    if (!listed && listed.fault != JournalFault::Unreadable)
        return listed;
    if (rows.empty() && !gaps.empty() && !gaps.front().next)
        return listed; // not one session could be read
    for (const RecordGap &gap : gaps)
        unreadable.push_back({gap.after + 1,
                              gap.next ? std::optional<std::int64_t>(*gap.next - 1) : std::nullopt,
                              listed, std::nullopt});
    for (SessionSummary &s : rows) {
        counts.bind(1, s.id);
        const int code = counts.step();
        const JournalStatus counted = counts.status(code);
        if (code == SQLITE_ROW) {
            s.readings = counts.integer(0);
            s.lastUtcMs = counts.integer(1);
        }
        counts.reset();
        if (counted)
            out.push_back(std::move(s));
        else
            unreadable.push_back({s.id, s.id, counted, std::move(s)});
    }
    std::sort(unreadable.begin(), unreadable.end(),
              [](const UnreadableSession &a, const UnreadableSession &b) { return a.id < b.id; });
    return JournalStatus::ok();
}

JournalStatus Journal::publishedUpTo(std::string_view target, std::int64_t session,
                                     std::int64_t &acked)
{
    acked = 0;
    JournalStatus result;
    SqliteStatement query =
        m_db.prepare("SELECT acked FROM published WHERE target = ?1 AND session = ?2", result);
    if (!result)
        return result;
    query.bind(1, target);
    query.bind(2, session);
    const int code = query.step();
    if (code == SQLITE_ROW)
        acked = query.integer(0);
    result = query.status(code);
    query.reset();
    return result;
}

JournalStatus Journal::insertCarriedSession(const CarriedSession &carried, std::int64_t &id)
{
    std::int64_t made = 0;
    const JournalStatus result = inTransaction([&] {
        JournalStatus done;
        SqliteStatement taken = m_db.prepare("SELECT 1 FROM sessions WHERE id = ?1", done);
        if (!done)
            return done;
        taken.bind(1, carried.id);
        const int code = taken.step();
        if (code != SQLITE_ROW && code != SQLITE_DONE)
            return taken.status(code);
        const bool free = code == SQLITE_DONE;
        taken.reset();
        // Under its own id when that is free, else under a new one.
        SqliteStatement insert = m_db.prepare(
            free ? "INSERT INTO sessions(id, started, started_ms, port, simulated, source, version)"
                   " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)"
                 : "INSERT INTO sessions(started, started_ms, port, simulated, source, version)"
                   " VALUES(?2, ?3, ?4, ?5, ?6, ?7)",
            done);
        if (!done)
            return done;
        if (free)
            insert.bind(1, carried.id);
        insert.bind(2, isoLocalTime(carried.startedMs));
        insert.bind(3, carried.startedMs);
        insert.bind(4, carried.info.port);
        insert.bind(5, std::int64_t{carried.info.simulated ? 1 : 0});
        insert.bind(6, carried.info.source);
        insert.bind(7, carried.info.version);
        if (done = insert.run(); !done)
            return done;
        made = free ? carried.id : m_db.lastInsertId();
        for (const JournalRecord &record : carried.records)
            if (done = appendRecord(made, record); !done)
                return done;
        for (const JournalEvent &event : carried.events)
            if (done = appendEvent(made, event.atMs, event.kind, event.detail); !done)
                return done;
        if (!carried.info.publishTarget.empty()) {
            SqliteStatement published = m_db.prepare(
                "INSERT INTO published(target, session, acked) VALUES(?1, ?2, ?3)", done);
            if (!done)
                return done;
            published.bind(1, carried.info.publishTarget);
            published.bind(2, made);
            published.bind(3, carried.acked);
            done = published.run();
        }
        return done;
    });
    if (result)
        id = made;
    return result;
}

JournalStatus Journal::registerPublishing(std::string_view target, std::int64_t session)
{
    JournalStatus result;
    SqliteStatement insert =
        m_db.prepare("INSERT OR IGNORE INTO published(target, session) VALUES(?1, ?2)", result);
    if (!result)
        return result;
    insert.bind(1, target);
    insert.bind(2, session);
    return insert.run();
}

JournalStatus Journal::publishBacklog(std::string_view target, std::vector<PublishProgress> &out)
{
    JournalStatus result;
    SqliteStatement query = m_db.prepare(
        "SELECT p.session, p.acked, s.simulated,"
        " (SELECT coalesce(max(number), 0) FROM records r WHERE r.session = p.session) AS newest"
        " FROM published p JOIN sessions s ON s.id = p.session"
        " WHERE p.target = ?1 AND newest > p.acked ORDER BY p.session",
        result);
    if (!result)
        return result;
    query.bind(1, target);
    int code;
    while ((code = query.step()) == SQLITE_ROW)
        out.push_back(
            {query.integer(0), query.integer(1), query.integer(3), query.integer(2) != 0});
    result = query.status(code);
    query.reset();
    return result;
}

JournalStatus Journal::setPublished(std::string_view target,
                                    const std::vector<std::pair<std::int64_t, std::int64_t>> &acked)
{
    return inTransaction([&] {
        JournalStatus result;
        SqliteStatement update = m_db.prepare(
            "INSERT INTO published(target, session, acked) VALUES(?1, ?2, ?3)"
            " ON CONFLICT(target, session) DO UPDATE SET acked = max(acked, excluded.acked)",
            result);
        for (const auto &[session, number] : acked) {
            if (!result)
                break;
            update.bind(1, target);
            update.bind(2, session);
            update.bind(3, number);
            result = update.run();
        }
        return result;
    });
}

JournalStatus Journal::prune(std::int64_t cutoffMs, std::int64_t &pruned,
                             const std::vector<std::int64_t> &interrupted,
                             const std::vector<std::int64_t> &keep)
{
    const auto idList = [](const std::vector<std::int64_t> &ids) {
        std::string list;
        for (std::size_t i = 0; i < ids.size(); ++i)
            list += (i ? "," : "") + std::to_string(ids[i]);
        return "(" + list + ")";
    };
    std::string which = "(started_ms < ?1 AND (end_kind <> 'open' OR seen = 1)";
    if (!interrupted.empty())
        which += " OR id IN " + idList(interrupted);
    which += ")";
    if (!keep.empty())
        which += " AND id NOT IN " + idList(keep);
    std::int64_t gone = 0;
    const JournalStatus result = inTransaction([&] {
        const std::string old = "(SELECT id FROM sessions WHERE " + which + ")";
        JournalStatus deleted;
        // A session's records, events and publishing marks first: they refer to it.
        for (const char *table : {"records", "events", "published"}) {
            SqliteStatement rows = m_db.prepare(
                (std::string("DELETE FROM ") + table + " WHERE session IN " + old).c_str(),
                deleted);
            if (!deleted)
                return deleted;
            rows.bind(1, cutoffMs);
            if (deleted = rows.run(); !deleted)
                return deleted;
        }
        SqliteStatement sessionsGone =
            m_db.prepare(("DELETE FROM sessions WHERE " + which).c_str(), deleted);
        if (!deleted)
            return deleted;
        sessionsGone.bind(1, cutoffMs);
        deleted = sessionsGone.run();
        gone = sqlite3_changes64(m_db.handle());
        return deleted;
    });
    pruned = result ? gone : 0;
    return result;
}

JournalStatus Journal::unendedSessions(std::string_view source,
                                       std::vector<std::pair<std::int64_t, std::int64_t>> &out)
{
    JournalStatus result;
    SqliteStatement query = m_db.prepare(
        "SELECT s.id, coalesce((SELECT r.utc_ms FROM records r WHERE r.session = s.id"
        " ORDER BY r.number DESC LIMIT 1), s.started_ms)"
        " FROM sessions s WHERE s.end_kind = 'open' AND s.seen = 0 AND s.source = ?1 ORDER BY s.id",
        result);
    if (!result)
        return result;
    query.bind(1, source);
    int code;
    while ((code = query.step()) == SQLITE_ROW)
        out.emplace_back(query.integer(0), query.integer(1));
    result = query.status(code);
    query.reset();
    return result;
}

JournalStatus Journal::inTransaction(const std::function<JournalStatus()> &work)
{
    if (JournalStatus begun = m_db.execute("BEGIN IMMEDIATE"); !begun)
        return begun;
    JournalStatus result = work();
    if (result)
        result = m_db.execute("COMMIT");
    if (!result)
        m_db.execute("ROLLBACK");
    return result;
}

JournalStatus Journal::limitPages(std::int64_t pages)
{
    return m_db.execute(("PRAGMA max_page_count=" + std::to_string(pages)).c_str());
}

} // namespace ampertrace
