#include "log/sync_rounds.h"

namespace ampertrace
{

SyncRounds::SyncRounds(std::function<bool()> round, std::chrono::milliseconds interval)
    : m_round(std::move(round)), m_interval(interval), m_thread([this] { run(); })
{
}

SyncRounds::~SyncRounds()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void SyncRounds::noteWrite()
{
    // The first write after a round wakes the thread; later ones find it awake.
    if (m_writes.fetch_add(1, std::memory_order_acq_rel) == m_synced.load()) {
        const std::lock_guard lock(m_mutex);
        m_wake.notify_all();
    }
}

void SyncRounds::syncNow()
{
    std::unique_lock lock(m_mutex);
    const std::uint64_t round = m_rounds;
    m_asked = true;
    m_wake.notify_all();
    m_done.wait(lock, [&] { return m_rounds > round || m_stop; });
}

void SyncRounds::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Everything synced: sleep until a write, a request or the end.
        m_wake.wait(lock, [this] {
            return m_stop || m_asked || m_writes.load(std::memory_order_acquire) != m_synced.load();
        });
        // Then give the writes that follow the interval to join the round
        // (after a failed round, too: no busy retrying).
        m_wake.wait_for(lock, m_interval, [this] { return m_stop || m_asked; });
        m_asked = false;
        const bool stopping = m_stop;
        const std::uint64_t writes = m_writes.load(std::memory_order_acquire);
        if (writes != m_synced.load()) {
            lock.unlock();
            const bool ok = m_round();
            lock.lock();
            if (ok) {
                m_synced = writes;
                ++m_syncs;
            } else {
                ++m_failures;
            }
        }
        ++m_rounds;
        m_done.notify_all();
        if (stopping)
            break;
    }
}

} // namespace ampertrace
