#include "journal/durable_sync.h"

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
    : m_journal(std::move(journal)), m_rounds([this] { return checkpoint(); }, interval)
{
}

bool DurableSync::checkpoint()
{
    bool ok = m_db.isOpen();
    if (!ok) {
        // A connection sees the write-ahead log only once it has read the
        // database: before that a checkpoint finds nothing to do.
        ok = m_db.open(m_journal, kRestartWaitMs) &&
             m_db.execute("SELECT count(*) FROM sqlite_master");
    }
    if (ok) {
        // A checkpoint syncs the write-ahead log before it copies it into the
        // database, and the database after. Where a reader keeps part of the
        // log from being copied, that part is synced directly.
        int logFrames = 0;
        int copiedFrames = 0;
        const int code = sqlite3_wal_checkpoint_v2(
            m_db.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copiedFrames);
        ok = (code == SQLITE_OK || code == SQLITE_BUSY) && logFrames >= 0;
        // The log starts again from its beginning at the first commit after a
        // checkpoint that copied all of it; when commits keep coming during
        // every checkpoint that never happens, and the log grows. Past a limit
        // the checkpoint waits for the writer once (its lock is held for
        // microseconds) and restarts it.
        if (ok && logFrames > kRestartFrames)
            sqlite3_wal_checkpoint_v2(m_db.handle(), nullptr, SQLITE_CHECKPOINT_RESTART, &logFrames,
                                      &copiedFrames);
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
        m_db.close(); // opened afresh next round
    return ok;
}

} // namespace ampertrace
