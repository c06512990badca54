// Makes writes durable on the disk at most a second after they were made, on
// a thread of its own, and sleeps while nothing is written: the writer only
// hands its bytes to the operating system (which survives a killed process)
// and this thread pays for syncing them (which survives a power cut). The
// journal and the recorder's files each run one, with their own round.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace ampertrace
{

class SyncRounds
{
public:
    static constexpr std::chrono::milliseconds kInterval{1000};

    // `round` makes everything written so far durable; it runs on the
    // thread and says whether it succeeded (a failed round is tried again
    // after the next interval, not at once).
    explicit SyncRounds(std::function<bool()> round,
                        std::chrono::milliseconds interval = kInterval);
    // Runs a last round for what is still unsynced, then stops the thread.
    ~SyncRounds();
    SyncRounds(const SyncRounds &) = delete;
    SyncRounds &operator=(const SyncRounds &) = delete;

    // Something was written: a round within the interval syncs it. Cheap;
    // any thread. With nothing written the thread sleeps without waking.
    void noteWrite();

    // Runs a round now and waits for it: everything noted so far is then on
    // the disk, unless the round failed (see failures()).
    void syncNow();

    // Rounds that synced something, and rounds that failed.
    std::uint64_t syncs() const { return m_syncs.load(); }
    std::uint64_t failures() const { return m_failures.load(); }

private:
    void run();

    std::function<bool()> m_round;
    std::chrono::milliseconds m_interval;
    std::atomic<std::uint64_t> m_writes{0};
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
