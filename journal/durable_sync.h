// Makes the journal's commits durable on disk at least once a second, on a
// thread of its own: the user-interface thread only writes to the operating
// system (which survives a killed process), and this thread pays for the
// syncing (which survives a power cut).
#pragma once

#include "journal/sqlite_database.h"
#include "log/sync_rounds.h"

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace ampertrace
{

class DurableSync
{
public:
    static constexpr std::chrono::milliseconds kInterval = SyncRounds::kInterval;

    explicit DurableSync(std::filesystem::path journal,
                         std::chrono::milliseconds interval = kInterval);
    // Syncs what is still unsynced, then stops the thread.
    ~DurableSync() = default;
    DurableSync(const DurableSync &) = delete;
    DurableSync &operator=(const DurableSync &) = delete;

    // A commit was made: a round within the interval syncs it. Cheap; any
    // thread. With nothing to sync the thread sleeps without waking.
    void noteCommit() { m_rounds.noteWrite(); }

    // Runs a round now and waits for it: every commit noted so far is then on
    // the disk, unless the round failed (see failures()).
    void syncNow() { m_rounds.syncNow(); }

    // Rounds that synced something, and rounds that failed.
    std::uint64_t syncs() const { return m_rounds.syncs(); }
    std::uint64_t failures() const { return m_rounds.failures(); }

private:
    // One round, on the rounds' thread: a checkpoint on a connection of its own.
    bool checkpoint();

    std::filesystem::path m_journal;
    SqliteDatabase m_db; // the rounds' thread only
    SyncRounds m_rounds; // last: its thread stops before the connection goes
};

} // namespace ampertrace
