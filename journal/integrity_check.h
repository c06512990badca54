// Checks a journal's file for damage on a thread of its own: the check reads
// the whole file (seconds for a large journal on a cold disk), so the thread
// that records never waits for it. The owner asks for the finding when it
// suits it.
#pragma once

#include "journal/sqlite_database.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

namespace ampertrace
{

class IntegrityCheck
{
public:
    // Starts checking the file at `path` at once.
    explicit IntegrityCheck(std::filesystem::path path);
    // Stops a check under way and waits for its thread.
    ~IntegrityCheck();
    IntegrityCheck(const IntegrityCheck &) = delete;
    IntegrityCheck &operator=(const IntegrityCheck &) = delete;

    // Nothing while the check runs; then ok, JournalFault::Unreadable with
    // what it found, or why it could not check.
    std::optional<JournalStatus> finding() const;

private:
    mutable std::mutex m_mutex;
    sqlite3 *m_running = nullptr; // the check's connection while it runs
    bool m_stopping = false;
    std::optional<JournalStatus> m_finding;
    std::thread m_thread;
};

} // namespace ampertrace
