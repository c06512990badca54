#include "journal/sqlite_database.h"

#include "journal/journal_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>

namespace ampertrace
{

namespace
{

// A file name as an SQLite URI path: the characters URIs reserve escaped.
std::string uriOf(const std::filesystem::path &path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : std::filesystem::absolute(path).generic_string()) {
        if (c == '%' || c == '?' || c == '#' || c < 0x20) {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        } else {
            uri += static_cast<char>(c);
        }
    }
    return uri;
}

// Whether the database file's header says write-ahead-log mode (its read
// and write format versions, bytes 18 and 19, are 2).
bool inWalMode(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    char header[20] = {};
    if (!file.read(header, sizeof header))
        return false;
    return header[18] == 2 && header[19] == 2;
}

std::filesystem::path withSuffix(const std::filesystem::path &path, const char *suffix)
{
    std::filesystem::path named = path;
    named += suffix;
    return named;
}

JournalStatus openUri(const std::string &uri, int flags, sqlite3 *&db)
{
    db = nullptr;
    const int code = sqlite3_open_v2(uri.c_str(), &db, flags | SQLITE_OPEN_URI, nullptr);
    if (code == SQLITE_OK)
        return JournalStatus::ok();
    JournalStatus failed{faultOfResultCode(code), db ? sqlite3_errmsg(db) : sqlite3_errstr(code)};
    sqlite3_close_v2(db); // never opened: nothing to remove
    db = nullptr;
    return failed;
}

} // namespace

namespace
{

// This process's readers that may write (and so remove the -wal and -shm
// files as they close last), by the file they read. A -wal file there while
// one of them is open is theirs, not a writer's: the next reader opens the
// same way, or the last to close would be a read-only one, which cannot
// remove them. Opening and closing go one at a time: two connections closing
// at once each see the other still open, and neither would remove them.
struct ReadersThatMayWrite {
    std::mutex mutex;
    std::map<std::pair<std::uint64_t, std::uint64_t>, int> byFile; // device, inode
    std::map<sqlite3 *, std::pair<std::uint64_t, std::uint64_t>> byConnection;
};

ReadersThatMayWrite &readersThatMayWrite()
{
    static ReadersThatMayWrite readers;
    return readers;
}

} // namespace

void closeConnection(sqlite3 *db)
{
    ReadersThatMayWrite &readers = readersThatMayWrite();
    const std::lock_guard<std::mutex> oneAtATime(readers.mutex);
    sqlite3_close_v2(db);
    if (const auto it = readers.byConnection.find(db); it != readers.byConnection.end()) {
        if (--readers.byFile[it->second] <= 0)
            readers.byFile.erase(it->second);
        readers.byConnection.erase(it);
    }
}

JournalStatus openJournalForReading(const std::filesystem::path &path, int flags, sqlite3 *&db)
{
    db = nullptr;
    if (const std::string problem = journalFileProblem(path); !problem.empty())
        return {JournalFault::ReadOnly, problem};
    const std::string uri = uriOf(path);
    struct stat file {
    };
    if (::stat(path.c_str(), &file) != 0)
        return {JournalFault::ReadOnly, "no journal at " + path.string()};
    const std::pair<std::uint64_t, std::uint64_t> id(file.st_dev, file.st_ino);
    ReadersThatMayWrite &readers = readersThatMayWrite();
    const std::lock_guard<std::mutex> oneAtATime(readers.mutex);
    std::error_code error;
    const bool ours = readers.byFile.count(id) > 0;
    const bool walThere = std::filesystem::exists(withSuffix(path, "-wal"), error);
    const std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
    const bool writable = ::access(path.c_str(), W_OK) == 0 && ::access(folder.c_str(), W_OK) == 0;
    JournalStatus opened;
    bool mayWrite = false;
    if (!inWalMode(path) || (walThere && !ours)) {
        // Reading takes only shared locks here and makes no file; a
        // write-ahead log another program writes (or a copy's) is read
        // through its shared memory and left as it is.
        opened = openUri(uri, flags | SQLITE_OPEN_READONLY, db);
    } else if (writable) {
        // A read-only connection would leave the -wal and -shm files it
        // needs behind; one allowed to write removes them as it closes last.
        // It never writes: every statement on it only reads.
        opened = openUri(uri, flags | SQLITE_OPEN_READWRITE, db);
        mayWrite = static_cast<bool>(opened);
    } else {
        opened = {JournalFault::ReadOnly, "the journal's folder cannot be written"};
    }
    // A copy that may not be written, or in a folder that may not be: it
    // cannot get the shared memory a write-ahead log needs, and nobody
    // writes it, so it is read as an unchanging file.
    if (!opened && opened.fault == JournalFault::ReadOnly)
        opened = openUri(uri + "?immutable=1", flags | SQLITE_OPEN_READONLY, db);
    if (mayWrite) {
        ++readers.byFile[id];
        readers.byConnection[db] = id;
    }
    if (opened)
        sqlite3_extended_result_codes(db, 1);
    return opened;
}

JournalFault faultOfResultCode(int code)
{
    switch (code & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return JournalFault::None;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return JournalFault::Busy;
    case SQLITE_FULL:
        return JournalFault::Full;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
        return JournalFault::ReadOnly;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return JournalFault::Unreadable;
    default:
        return JournalFault::Other;
    }
}

JournalStatus statusOf(sqlite3 *db, int code)
{
    if (code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW)
        return JournalStatus::ok();
    // The connection's own code is the extended one of the last failure.
    const int extended = db ? sqlite3_extended_errcode(db) : code;
    return {faultOfResultCode(extended), db ? sqlite3_errmsg(db) : sqlite3_errstr(code)};
}

void SqliteStatement::bind(int index, std::int64_t value)
{
    sqlite3_bind_int64(m_statement.get(), index, value);
}

void SqliteStatement::bind(int index, double value)
{
    sqlite3_bind_double(m_statement.get(), index, value);
}

void SqliteStatement::bind(int index, std::string_view text)
{
    sqlite3_bind_text64(m_statement.get(), index, text.data(), text.size(), SQLITE_TRANSIENT,
                        SQLITE_UTF8);
}

void SqliteStatement::bind(int index, std::span<const std::uint8_t> bytes)
{
    sqlite3_bind_blob64(m_statement.get(), index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
}

int SqliteStatement::step()
{
    return sqlite3_step(m_statement.get());
}

JournalStatus SqliteStatement::run()
{
    int code = step();
    while (code == SQLITE_ROW)
        code = step();
    JournalStatus result = status(code);
    reset();
    return result;
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_statement.get());
    sqlite3_clear_bindings(m_statement.get());
}

std::int64_t SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(m_statement.get(), column);
}

double SqliteStatement::real(int column) const
{
    return sqlite3_column_double(m_statement.get(), column);
}

std::string SqliteStatement::text(int column) const
{
    const auto *bytes = sqlite3_column_text(m_statement.get(), column);
    const int size = sqlite3_column_bytes(m_statement.get(), column);
    return bytes
               ? std::string(reinterpret_cast<const char *>(bytes), static_cast<std::size_t>(size))
               : std::string();
}

std::optional<std::string> SqliteStatement::optionalText(int column) const
{
    if (sqlite3_column_type(m_statement.get(), column) == SQLITE_NULL)
        return std::nullopt;
    return text(column);
}

std::span<const std::uint8_t> SqliteStatement::blob(int column) const
{
    const void *bytes = sqlite3_column_blob(m_statement.get(), column);
    const int size = sqlite3_column_bytes(m_statement.get(), column);
    if (!bytes)
        return {};
    return {static_cast<const std::uint8_t *>(bytes), static_cast<std::size_t>(size)};
}

JournalStatus SqliteStatement::status(int code) const
{
    return statusOf(m_db, code);
}

JournalStatus SqliteDatabase::open(const std::filesystem::path &path, int busyMs, bool readOnly)
{
    sqlite3 *db = nullptr;
    const int code = sqlite3_open_v2(
        path.string().c_str(), &db,
        readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    m_db.reset(db);
    if (code != SQLITE_OK) {
        JournalStatus failed{faultOfResultCode(code),
                             db ? sqlite3_errmsg(db) : sqlite3_errstr(code)};
        m_db.reset();
        return failed;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyMs);
    return JournalStatus::ok();
}

JournalStatus SqliteDatabase::openForReading(const std::filesystem::path &path, int busyMs)
{
    sqlite3 *db = nullptr;
    const JournalStatus opened = openJournalForReading(path, 0, db);
    m_db.reset(db);
    if (opened)
        sqlite3_busy_timeout(db, busyMs);
    return opened;
}

void SqliteDatabase::setBusyWait(int busyMs)
{
    sqlite3_busy_timeout(m_db.get(), busyMs);
}

JournalStatus SqliteDatabase::execute(const char *sql)
{
    return status(sqlite3_exec(m_db.get(), sql, nullptr, nullptr, nullptr));
}

SqliteStatement SqliteDatabase::prepare(const char *sql, JournalStatus &result)
{
    sqlite3_stmt *statement = nullptr;
    const int code =
        sqlite3_prepare_v3(m_db.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    result = status(code);
    if (!result) {
        sqlite3_finalize(statement);
        return {};
    }
    return {m_db.get(), statement};
}

std::int64_t SqliteDatabase::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db.get());
}

JournalStatus SqliteDatabase::status(int code) const
{
    return statusOf(m_db.get(), code);
}

} // namespace ampertrace
