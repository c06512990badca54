// A lean, read-only view of a session's readings: number, time, value, unit
// and data text only, through one prepared statement, for readers that draw
// or count a whole recording (a million readings) without holding its texts.
#pragma once

#include "journal/journal.h"
#include "journal/sqlite_database.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ampertrace
{

// One reading as the reader hands it over; the texts are valid only during
// the call that receives them.
struct SessionRow {
    std::int32_t number = 0;
    std::int64_t utcMs = 0;
    double value = 0; // in the unit of its range
    std::string_view unit;
    std::string_view data; // the value text: ".OL" for an overload
};

class SessionReader
{
public:
    // Opens the journal at `path` for reading only; the file must exist and
    // is left as it was (see openJournalForReading). A copy in a folder that
    // may not be written is read as it is.
    JournalStatus open(const std::filesystem::path &path);
    bool isOpen() const { return m_db != nullptr; }
    void close();

    // Readings of `session` numbered after `after`, by number, each handed to
    // `take`; `take` returns false to stop early.
    JournalStatus rowsAfter(std::int64_t session, std::int64_t after,
                            const std::function<bool(const SessionRow &)> &take);
    // The same for the numbers from `first` to `last`, both included.
    JournalStatus rowsBetween(std::int64_t session, std::int64_t first, std::int64_t last,
                              const std::function<bool(const SessionRow &)> &take);

    // The same, going on past stretches that cannot be read (a damaged
    // journal): each is noted in `gaps`, the readings numbered after its
    // `after` and before its `next` (none: up to `last`). Gives the first
    // damage met when a stretch was skipped, or any other failure (where it
    // stops).
    JournalStatus salvageRowsBetween(std::int64_t session, std::int64_t first, std::int64_t last,
                                     const std::function<bool(const SessionRow &)> &take,
                                     std::vector<RecordGap> &gaps);

    // The highest session id in the journal, 0 when it has none.
    JournalStatus newestSessionId(std::int64_t &id);
    // A session's row without the figures of its readings (readings and
    // lastUtcMs stay 0): quick however many readings it holds. None when
    // there is no such session.
    JournalStatus sessionInfo(std::int64_t session, std::optional<SessionSummary> &out);
    // The lowest and highest reading number of a session; 0 and 0 without readings.
    JournalStatus numberRange(std::int64_t session, std::int64_t &first, std::int64_t &last);
    // The session's events in time order.
    JournalStatus events(std::int64_t session, std::vector<JournalEvent> &out);

    // What is read between these two calls is one consistent state of the
    // file, even while another program appends to it.
    JournalStatus beginSnapshot();
    void endSnapshot();

private:
    struct Closer {
        void operator()(sqlite3 *db) const { closeConnection(db); }
    };
    struct Finalizer {
        void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
    };
    JournalStatus query(const char *sql, std::int64_t session,
                        const std::function<void(sqlite3_stmt *)> &row);

    std::unique_ptr<sqlite3, Closer> m_db;
    std::unique_ptr<sqlite3_stmt, Finalizer> m_rows;
};

} // namespace ampertrace
