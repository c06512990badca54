// Makes the journal's commits durable on disk at least once a second, on a
// thread of its own: the user-interface thread only writes to the operating
// system (which survives a killed process), and this thread pays for the
// syncing (which survives a power cut).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>

namespace ampertrace
{

class DurableSync
{
public:
    static constexpr std::chrono::milliseconds kInterval{1000};

    explicit DurableSync(std::filesystem::path journal,
                         std::chrono::milliseconds interval = kInterval);
    // Syncs what is still unsynced, then stops the thread.
    ~DurableSync();
    DurableSync(const DurableSync &) = delete;
    DurableSync &operator=(const DurableSync &) = delete;

    // A commit was made: a round within the interval syncs it. Cheap; any
    // thread. With nothing to sync the thread sleeps without waking.
    void noteCommit();

    // Runs a round now and waits for it: every commit noted so far is then on
    // the disk, unless the round failed (see failures()).
    void syncNow();

    // Rounds that synced something, and rounds that failed.
    std::uint64_t syncs() const { return m_syncs.load(); }
    std::uint64_t failures() const { return m_failures.load(); }

private:
    void run();

    std::filesystem::path m_journal;
    std::chrono::milliseconds m_interval;
    std::atomic<std::uint64_t> m_commits{0};
    std::atomic<std::uint64_t> m_synced{0};
    std::atomic<std::uint64_t> m_syncs{0};
    std::atomic<std::uint64_t> m_failures{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    bool m_stop = false;
    bool m_asked = false;
    std::uint64_t m_rounds = 0; // under m_mutex
    std::thread m_thread;
};

} // namespace ampertrace
