// A small owner of one SQLite connection and its prepared statements. Every
// call that can fail gives a result the caller must look at.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ampertrace
{

// What went wrong with the journal's file, decided from SQLite's result
// codes, never from its text.
enum class JournalFault {
    None,
    Busy,       // another program holds the file's write lock
    Full,       // the disk or the file's size limit is full
    ReadOnly,   // the file or its folder may not be written
    Unreadable, // not a database, or a damaged one
    TooNew,     // written by a newer version of the program
    Other,      // any other input/output or programming failure
};

JournalFault faultOfResultCode(int code);

struct JournalStatus {
    JournalFault fault = JournalFault::None;
    std::string text; // for the user and the log; empty on success

    explicit operator bool() const { return fault == JournalFault::None; }
    static JournalStatus ok() { return {}; }
};

// The result of `code` on connection `db` (which may be none), with its text.
JournalStatus statusOf(sqlite3 *db, int code);

// Opens the existing journal at `path` to read it, leaving the file as it
// was byte for byte and nothing new beside it: never created, its journal
// mode never switched. A journal in rollback mode, or one whose write-ahead
// log is there (a program writes it now), is opened read-only; one in
// write-ahead-log mode that nobody has open, on a connection allowed to
// write but used only to read, which as the last to close removes the -wal
// and -shm files it needed; a copy that cannot be written, or in a folder
// that cannot be, as an unchanging file. `flags` adds open flags such as
// SQLITE_OPEN_NOMUTEX. On failure `db` is null.
JournalStatus openJournalForReading(const std::filesystem::path &path, int flags, sqlite3 *&db);

// Closes a connection, one at a time in this process: the last connection
// to a journal in write-ahead-log mode removes its -wal and -shm files as it
// closes, but two closing at once each see the other still open, and both
// would leave them behind.
void closeConnection(sqlite3 *db);

class SqliteStatement
{
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3 *db, sqlite3_stmt *statement) : m_db(db), m_statement(statement) {}

    bool isValid() const { return m_statement != nullptr; }

    // Binding by 1-based index; reset() also clears the bindings.
    void bind(int index, std::int64_t value);
    void bind(int index, double value);
    void bind(int index, std::string_view text);
    void bind(int index, std::span<const std::uint8_t> bytes);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    // Runs the statement to its end; resets it afterwards.
    JournalStatus run();
    void reset();

    std::int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::span<const std::uint8_t> blob(int column) const;

    JournalStatus status(int code) const;

private:
    struct Finalizer {
        void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
    };
    sqlite3 *m_db = nullptr;
    std::unique_ptr<sqlite3_stmt, Finalizer> m_statement;
};

class SqliteDatabase
{
public:
    // Opens or creates the file; the connection waits at most `busyMs` for
    // another program's lock. `readOnly` opens an existing file only, for reading.
    JournalStatus open(const std::filesystem::path &path, int busyMs, bool readOnly = false);
    // Opens an existing journal only to read it, as openJournalForReading does.
    JournalStatus openForReading(const std::filesystem::path &path, int busyMs);
    // How long a statement waits for another program's lock from now on.
    void setBusyWait(int busyMs);
    bool isOpen() const { return m_db != nullptr; }
    void close() { m_db.reset(); }
    sqlite3 *handle() const { return m_db.get(); }

    JournalStatus execute(const char *sql);
    // Prepares `sql`, or gives an invalid statement with the failure in `status`.
    SqliteStatement prepare(const char *sql, JournalStatus &status);
    std::int64_t lastInsertId() const;
    JournalStatus status(int code) const;

private:
    struct Closer {
        void operator()(sqlite3 *db) const { closeConnection(db); }
    };
    std::unique_ptr<sqlite3, Closer> m_db;
};

} // namespace ampertrace
