#include "journal/session_reader.h"

#include <algorithm>
#include <limits>

namespace ampertrace
{

JournalStatus SessionReader::open(const std::filesystem::path &path)
{
    close();
    sqlite3 *db = nullptr;
    // One reader is used by one thread at a time: no mutex around each call.
    if (JournalStatus opened = openJournalForReading(path, SQLITE_OPEN_NOMUTEX, db); !opened)
        return opened;
    m_db.reset(db);
    sqlite3_busy_timeout(db, 50);
    sqlite3_stmt *statement = nullptr;
    // The records' key is (session, number): the rows come in number order
    // from the key itself, without sorting.
    const int prepared =
        sqlite3_prepare_v3(db,
                           "SELECT number, utc_ms, value, unit, data FROM records"
                           " WHERE session = ?1 AND number BETWEEN ?2 AND ?3 ORDER BY number",
                           -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    m_rows.reset(statement);
    if (prepared != SQLITE_OK) {
        JournalStatus failed = statusOf(db, prepared);
        close();
        return failed;
    }
    return JournalStatus::ok();
}

void SessionReader::close()
{
    m_rows.reset();
    m_db.reset();
}

JournalStatus SessionReader::rowsAfter(std::int64_t session, std::int64_t after,
                                       const std::function<bool(const SessionRow &)> &take)
{
    if (after == std::numeric_limits<std::int64_t>::max())
        return JournalStatus::ok();
    return rowsBetween(session, after + 1, std::numeric_limits<std::int64_t>::max(), take);
}

JournalStatus SessionReader::rowsBetween(std::int64_t session, std::int64_t first,
                                         std::int64_t last,
                                         const std::function<bool(const SessionRow &)> &take)
{
    if (!m_rows)
        return {JournalFault::Other, "the journal is not open"};
    sqlite3_stmt *rows = m_rows.get();
    sqlite3_bind_int64(rows, 1, session);
    sqlite3_bind_int64(rows, 2, first);
    sqlite3_bind_int64(rows, 3, last);
    const auto textOf = [rows](int column) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(rows, column));
        return std::string_view(text ? text : "",
                                static_cast<std::size_t>(sqlite3_column_bytes(rows, column)));
    };
    int code;
    while ((code = sqlite3_step(rows)) == SQLITE_ROW) {
        SessionRow row;
        row.number = static_cast<std::int32_t>(sqlite3_column_int64(rows, 0));
        row.utcMs = sqlite3_column_int64(rows, 1);
        row.value = sqlite3_column_double(rows, 2);
        row.unit = textOf(3);
        row.data = textOf(4);
        if (!take(row)) {
            code = SQLITE_DONE;
            break;
        }
    }
    JournalStatus result = statusOf(m_db.get(), code);
    sqlite3_reset(rows);
    sqlite3_clear_bindings(rows);
    return result;
}

JournalStatus SessionReader::salvageRowsBetween(std::int64_t session, std::int64_t first,
                                                std::int64_t last,
                                                const std::function<bool(const SessionRow &)> &take,
                                                std::vector<RecordGap> &gaps)
{
    if (!m_db)
        return {JournalFault::Other, "the journal is not open"};
    sqlite3_stmt *raw = nullptr;
    const int prepared = sqlite3_prepare_v2(m_db.get(),
                                            "SELECT number FROM records WHERE session = ?1"
                                            " AND number > ?2 AND number <= ?3 ORDER BY number"
                                            " LIMIT 1",
                                            -1, &raw, nullptr);
    std::unique_ptr<sqlite3_stmt, Finalizer> probe(raw);
    if (prepared != SQLITE_OK)
        return statusOf(m_db.get(), prepared);
    bool stopped = false;
    std::vector<RecordGap> skipped;
    const JournalStatus read = salvageByKey(
        [&](std::int64_t after, std::int64_t &reached) {
            if (stopped)
                return JournalStatus::ok();
            return rowsBetween(session, after + 1, last, [&](const SessionRow &row) {
                reached = row.number;
                if (take(row))
                    return true;
                stopped = true;
                return false;
            });
        },
        [&](std::int64_t after, std::optional<std::int64_t> &found) {
            sqlite3_bind_int64(raw, 1, session);
            sqlite3_bind_int64(raw, 2, after);
            sqlite3_bind_int64(raw, 3, last);
            const int code = sqlite3_step(raw);
            found.reset();
            if (code == SQLITE_ROW)
                found = sqlite3_column_int64(raw, 0);
            const JournalStatus done = statusOf(m_db.get(), code);
            sqlite3_reset(raw);
            return done;
        },
        skipped, std::max<std::int64_t>(first - 1, 0));
    gaps.insert(gaps.end(), skipped.begin(), skipped.end());
    return read;
}

JournalStatus SessionReader::newestSessionId(std::int64_t &id)
{
    id = 0;
    if (!m_db)
        return {JournalFault::Other, "the journal is not open"};
    sqlite3_stmt *raw = nullptr;
    const int prepared = sqlite3_prepare_v2(m_db.get(), "SELECT coalesce(max(id), 0) FROM sessions",
                                            -1, &raw, nullptr);
    std::unique_ptr<sqlite3_stmt, Finalizer> query(raw);
    if (prepared != SQLITE_OK)
        return statusOf(m_db.get(), prepared);
    const int code = sqlite3_step(raw);
    if (code == SQLITE_ROW)
        id = sqlite3_column_int64(raw, 0);
    return statusOf(m_db.get(), code == SQLITE_ROW ? SQLITE_OK : code);
}

JournalStatus SessionReader::query(const char *sql, std::int64_t session,
                                   const std::function<void(sqlite3_stmt *)> &row)
{
    if (!m_db)
        return {JournalFault::Other, "the journal is not open"};
    sqlite3_stmt *raw = nullptr;
    const int prepared = sqlite3_prepare_v2(m_db.get(), sql, -1, &raw, nullptr);
    std::unique_ptr<sqlite3_stmt, Finalizer> statement(raw);
    if (prepared != SQLITE_OK)
        return statusOf(m_db.get(), prepared);
    sqlite3_bind_int64(raw, 1, session);
    int code;
    while ((code = sqlite3_step(raw)) == SQLITE_ROW)
        row(raw);
    return statusOf(m_db.get(), code);
}

namespace
{
std::string columnText(sqlite3_stmt *row, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(row, column)))
                : std::string();
}
} // namespace

JournalStatus SessionReader::sessionInfo(std::int64_t session, std::optional<SessionSummary> &out)
{
    out.reset();
    return query("SELECT id, started, started_ms, ended, end_kind, seen, port, simulated,"
                 " source, version FROM sessions WHERE id = ?1",
                 session, [&out](sqlite3_stmt *row) {
                     SessionSummary s;
                     s.id = sqlite3_column_int64(row, 0);
                     s.started = columnText(row, 1);
                     s.startedMs = sqlite3_column_int64(row, 2);
                     if (sqlite3_column_type(row, 3) != SQLITE_NULL)
                         s.ended = columnText(row, 3);
                     s.end = sessionEndFromName(columnText(row, 4)).value_or(SessionEnd::Open);
                     s.seen = sqlite3_column_int64(row, 5) != 0;
                     s.info.port = columnText(row, 6);
                     s.info.simulated = sqlite3_column_int64(row, 7) != 0;
                     s.info.source = columnText(row, 8);
                     s.info.version = columnText(row, 9);
                     out = std::move(s);
                 });
}

JournalStatus SessionReader::numberRange(std::int64_t session, std::int64_t &first,
                                         std::int64_t &last)
{
    first = 0;
    last = 0;
    // Both ends straight from the key, without counting what lies between.
    return query("SELECT coalesce((SELECT min(number) FROM records WHERE session = ?1), 0),"
                 " coalesce((SELECT max(number) FROM records WHERE session = ?1), 0)",
                 session, [&](sqlite3_stmt *row) {
                     first = sqlite3_column_int64(row, 0);
                     last = sqlite3_column_int64(row, 1);
                 });
}

JournalStatus SessionReader::events(std::int64_t session, std::vector<JournalEvent> &out)
{
    return query("SELECT at_ms, at, kind, detail FROM events WHERE session = ?1"
                 " ORDER BY at_ms, rowid",
                 session, [&out](sqlite3_stmt *row) {
                     out.push_back({sqlite3_column_int64(row, 0), columnText(row, 1),
                                    columnText(row, 2), columnText(row, 3)});
                 });
}

JournalStatus SessionReader::beginSnapshot()
{
    if (!m_db)
        return {JournalFault::Other, "the journal is not open"};
    return statusOf(m_db.get(), sqlite3_exec(m_db.get(), "BEGIN", nullptr, nullptr, nullptr));
}

void SessionReader::endSnapshot()
{
    if (m_db)
        sqlite3_exec(m_db.get(), "COMMIT", nullptr, nullptr, nullptr);
}

} // namespace ampertrace
