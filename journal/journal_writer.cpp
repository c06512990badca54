#include "journal/journal_writer.h"

#include <cstdio>
#include <ctime>
#include <system_error>

namespace ampertrace
{

namespace
{

constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;

// "20261213T175501", the moment in local time, for a file name.
std::string fileTimeText(std::int64_t utcMs)
{
    const auto when = static_cast<std::time_t>(utcMs / 1000);
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &local);
    return text;
}

// Moves the journal and its write-ahead files out of the way under one new
// name; gives that name, or nothing when the journal could not be moved.
std::optional<std::filesystem::path> moveAside(const std::filesystem::path &path,
                                               std::int64_t nowMs)
{
    const std::string stem = path.string() + ".unreadable-" + fileTimeText(nowMs);
    std::filesystem::path target = stem;
    for (int n = 2; std::filesystem::exists(target); ++n)
        target = stem + "-" + std::to_string(n);
    std::error_code error;
    std::filesystem::rename(path, target, error);
    if (error)
        return std::nullopt;
    for (const char *suffix : {"-wal", "-shm"}) {
        std::filesystem::path from = path;
        from += suffix;
        std::filesystem::path to = target;
        to += suffix;
        if (std::filesystem::exists(from, error))
            std::filesystem::rename(from, to, error);
    }
    return target;
}

} // namespace

JournalRecord journalRecordOf(const StoredRecord &stored)
{
    JournalRecord r;
    r.number = stored.record.number;
    r.utcMs = stored.utcMs;
    r.time = stored.record.time;
    r.function = stored.record.function;
    r.unit = stored.record.unit;
    r.data = stored.record.data;
    r.value = stored.record.value;
    r.gridFunction = stored.gridFunction;
    r.gridUnit = stored.gridUnit;
    r.frame = stored.frame;
    return r;
}

JournalWriter::JournalWriter(std::filesystem::path path, std::function<SessionInfo()> sessionInfo,
                             std::function<std::int64_t()> nowMs, std::size_t maxBacklog)
    : m_path(std::move(path)), m_sessionInfo(std::move(sessionInfo)), m_nowMs(std::move(nowMs)),
      m_maxBacklog(maxBacklog)
{
}

JournalWriter::~JournalWriter()
{
    // The sync thread makes the last commits durable as it stops.
    m_sync.reset();
}

JournalStatus JournalWriter::openJournal()
{
    std::error_code error;
    if (m_path.has_parent_path())
        std::filesystem::create_directories(m_path.parent_path(), error);
    JournalStatus opened = m_journal.open(m_path);
    if (opened && !m_sync)
        m_sync = std::make_unique<DurableSync>(m_path);
    return opened;
}

JournalWriter::StartResult JournalWriter::start(int keepDays)
{
    StartResult result;
    result.status = openJournal();
    if (result.status.fault == JournalFault::Unreadable) {
        // Never deleted: kept beside the new journal under the time it was found.
        result.movedAside = moveAside(m_path, m_nowMs());
        if (result.movedAside)
            result.status = openJournal();
    }
    if (!result.status) {
        fail(result.status);
        return result;
    }
    if (keepDays > 0) {
        const JournalStatus pruned = m_journal.prune(m_nowMs() - keepDays * kDayMs, result.pruned);
        (void)pruned; // an old session kept one start longer harms nothing
    }
    return result;
}

std::vector<SessionSummary> JournalWriter::unfinishedSessions()
{
    std::vector<SessionSummary> all;
    std::vector<SessionSummary> left;
    if (!m_journal.isOpen() || !m_journal.sessions(all))
        return left;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->end != SessionEnd::Open || it->seen || it->info.source != kProgramSource)
            continue;
        if (!SessionLock::isFree(m_path, it->id))
            continue; // another running program records into it
        left.push_back(*it);
    }
    return left;
}

bool JournalWriter::loadRecords(std::int64_t session, std::vector<JournalRecord> &out)
{
    return m_journal.isOpen() && static_cast<bool>(m_journal.records(session, out));
}

bool JournalWriter::loadRecords(std::int64_t session,
                                const std::function<void(JournalRecord &&)> &take)
{
    return m_journal.isOpen() && static_cast<bool>(m_journal.eachRecord(session, take));
}

bool JournalWriter::adopt(std::int64_t session)
{
    if (!m_lock.take(m_path, session))
        return false;
    m_session = session;
    m_sessionQueued = true;
    if (m_sessionInfo && m_journal.isOpen()) {
        const std::string target = m_sessionInfo().publishTarget;
        if (!target.empty())
            m_journal.registerPublishing(target, session);
    }
    return true;
}

bool JournalWriter::markSeen(std::int64_t session)
{
    return m_journal.isOpen() && static_cast<bool>(m_journal.markSeen(session));
}

void JournalWriter::recordStored(const StoredRecord &stored)
{
    if (!m_sessionQueued) {
        Op begin;
        begin.kind = Op::Kind::Begin;
        begin.atMs = stored.utcMs;
        push(std::move(begin));
        m_sessionQueued = true;
    }
    Op op;
    op.kind = Op::Kind::Record;
    op.record = journalRecordOf(stored);
    push(std::move(op));
    flush(false);
}

void JournalWriter::logCleared(LogClearCause cause)
{
    endSession(cause == LogClearCause::Limit ? SessionEnd::Limit : SessionEnd::Cleared);
    flush(false);
}

void JournalWriter::forEachWaitingRecord(
    const std::function<void(std::int64_t session, const JournalRecord &)> &take) const
{
    // The open session's id holds for the records up to its end; those after
    // an end belong to a session that has not begun in the file yet.
    std::int64_t session = m_session;
    for (const Op &op : m_ops) {
        if (op.kind == Op::Kind::Record)
            take(session, op.record);
        else if (op.kind == Op::Kind::End || op.kind == Op::Kind::Begin)
            session = 0;
    }
}

void JournalWriter::end(SessionEnd end)
{
    endSession(end);
    flush(true);
    if (m_sync)
        m_sync->syncNow();
}

void JournalWriter::noteEvent(std::string kind, std::string detail)
{
    if (!m_sessionQueued)
        return;
    Op op;
    op.kind = Op::Kind::Event;
    op.atMs = m_nowMs();
    op.eventKind = std::move(kind);
    op.eventDetail = std::move(detail);
    push(std::move(op));
    flush(false);
}

void JournalWriter::endSession(SessionEnd end)
{
    if (!m_sessionQueued)
        return;
    Op op;
    op.kind = Op::Kind::End;
    op.end = end;
    op.atMs = m_nowMs();
    push(std::move(op));
    m_sessionQueued = false;
}

void JournalWriter::push(Op op)
{
    if (op.kind == Op::Kind::Record && m_ops.size() >= m_maxBacklog) {
        ++m_dropped;
        return;
    }
    m_ops.push_back(std::move(op));
}

void JournalWriter::retry()
{
    flush(false);
}

void JournalWriter::flush(bool force)
{
    if (m_ops.empty())
        return;
    if (m_faulted && !force && m_nowMs() < m_nextTryMs)
        return; // tried a moment ago: the next record or retry() tries again
    if (!m_journal.isOpen()) {
        if (const JournalStatus opened = openJournal(); !opened) {
            fail(opened);
            return;
        }
    }
    while (!m_ops.empty()) {
        const JournalStatus applied = apply(m_ops.front());
        if (!applied) {
            fail(applied);
            return;
        }
        m_ops.pop_front();
    }
    if (m_faulted) {
        m_faulted = false;
        if (m_events.resumed)
            m_events.resumed();
    }
}

JournalStatus JournalWriter::apply(const Op &op)
{
    switch (op.kind) {
    case Op::Kind::Begin: {
        std::int64_t id = 0;
        JournalStatus begun =
            m_journal.beginSession(m_sessionInfo ? m_sessionInfo() : SessionInfo{}, op.atMs, id);
        if (begun) {
            m_session = id;
            m_lock.take(m_path, id);
            if (m_sync)
                m_sync->noteCommit();
        }
        return begun;
    }
    case Op::Kind::Record: {
        JournalStatus appended = m_journal.appendRecord(m_session, op.record);
        if (appended && m_sync)
            m_sync->noteCommit();
        if (appended && m_events.recordCommitted)
            m_events.recordCommitted(m_session, op.record.number);
        return appended;
    }
    case Op::Kind::Event: {
        JournalStatus noted =
            m_journal.appendEvent(m_session, op.atMs, op.eventKind, op.eventDetail);
        if (noted && m_sync)
            m_sync->noteCommit();
        return noted;
    }
    case Op::Kind::End: {
        JournalStatus ended = m_journal.endSession(m_session, op.end, op.atMs);
        if (ended) {
            m_lock.release(true);
            m_session = 0;
            if (m_sync)
                m_sync->noteCommit();
        }
        return ended;
    }
    }
    return JournalStatus::ok();
}

void JournalWriter::fail(const JournalStatus &status)
{
    // Another program's lock passes in moments: try again soon and say nothing.
    const bool busy = status.fault == JournalFault::Busy;
    m_nextTryMs = m_nowMs() + (busy ? 0 : kRetryMs);
    if (busy)
        return;
    if (!m_faulted) {
        m_faulted = true;
        if (m_events.faulted)
            m_events.faulted(status);
    }
}

} // namespace ampertrace
