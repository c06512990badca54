#include "journal/durable_sync.h"

#include "journal/sqlite_database.h"

#include <fcntl.h>
#include <unistd.h>

namespace ampertrace
{

namespace
{

// About 16 MB of write-ahead log (4 KB pages), and how long a restarting
// checkpoint waits for the writers' lock.
constexpr int kRestartFrames = 4096;
constexpr int kRestartWaitMs = 50;

} // namespace

DurableSync::DurableSync(std::filesystem::path journal, std::chrono::milliseconds interval)
    : m_journal(std::move(journal)), m_interval(interval), m_thread([this] { run(); })
{
}

DurableSync::~DurableSync()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void DurableSync::noteCommit()
{
    // The first commit after a round wakes the thread; later ones find it awake.
    if (m_commits.fetch_add(1, std::memory_order_acq_rel) == m_synced.load()) {
        const std::lock_guard lock(m_mutex);
        m_wake.notify_all();
    }
}

void DurableSync::syncNow()
{
    std::unique_lock lock(m_mutex);
    const std::uint64_t round = m_rounds;
    m_asked = true;
    m_wake.notify_all();
    m_done.wait(lock, [&] { return m_rounds > round || m_stop; });
}

void DurableSync::run()
{
    SqliteDatabase db;
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Everything synced: sleep until a commit, a request or the end.
        m_wake.wait(lock, [this] {
            return m_stop || m_asked ||
                   m_commits.load(std::memory_order_acquire) != m_synced.load();
        });
        // Then give the commits that follow the interval to join the round
        // (after a failed round, too: no busy retrying).
        m_wake.wait_for(lock, m_interval, [this] { return m_stop || m_asked; });
        m_asked = false;
        const bool stopping = m_stop;
        const std::uint64_t commits = m_commits.load(std::memory_order_acquire);
        if (commits != m_synced.load()) {
            lock.unlock();
            bool ok = db.isOpen();
            if (!ok) {
                // A connection sees the write-ahead log only once it has read
                // the database: before that a checkpoint finds nothing to do.
                ok = db.open(m_journal, kRestartWaitMs) &&
                     db.execute("SELECT count(*) FROM sqlite_master");
            }
            if (ok) {
                // A checkpoint syncs the write-ahead log before it copies it
                // into the database, and the database after. Where a reader
                // keeps part of the log from being copied, that part is
                // synced directly.
                int logFrames = 0;
                int copiedFrames = 0;
                const int code = sqlite3_wal_checkpoint_v2(
                    db.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copiedFrames);
                ok = (code == SQLITE_OK || code == SQLITE_BUSY) && logFrames >= 0;
                // The log starts again from its beginning at the first commit
                // after a checkpoint that copied all of it; when commits keep
                // coming during every checkpoint that never happens, and the
                // log grows. Past a limit the checkpoint waits for the writer
                // once (its lock is held for microseconds) and restarts it.
                if (ok && logFrames > kRestartFrames)
                    sqlite3_wal_checkpoint_v2(db.handle(), nullptr, SQLITE_CHECKPOINT_RESTART,
                                              &logFrames, &copiedFrames);
                if (ok && copiedFrames < logFrames) {
                    std::filesystem::path wal = m_journal;
                    wal += "-wal";
                    const int fd = ::open(wal.c_str(), O_RDONLY | O_CLOEXEC);
                    ok = fd >= 0 && ::fdatasync(fd) == 0;
                    if (fd >= 0)
                        ::close(fd);
                }
            }
            if (!ok)
                db.close(); // opened afresh next round
            lock.lock();
            if (ok) {
                m_synced = commits;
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
