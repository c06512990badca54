#include "journal/journal_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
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

// SQLite says "unable to open database file" both for a folder that may not
// be written and for a path that names a folder: say which.
JournalStatus explained(JournalStatus status, const std::filesystem::path &path)
{
    if (status || status.fault == JournalFault::Unreadable)
        return status;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        status.text =
            "it is a folder; give a file in it, such as " + (path / "journal.db").string();
        return status;
    }
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    if (status.fault == JournalFault::ReadOnly && ::access(folder.c_str(), W_OK) != 0 &&
        std::filesystem::is_directory(folder, error))
        status.text = "its folder cannot be written";
    return status;
}

} // namespace

std::string movedAsideText(const JournalMovedAside &moved)
{
    const auto readings = [](std::int64_t n) {
        return n == 1 ? std::string("1 reading") : std::to_string(n) + " readings";
    };
    std::string text = "the journal " + moved.journal.string();
    if (moved.aside)
        text += " could not be read; it was moved aside to " + moved.aside->string() +
                " and a new one started";
    else
        text += " was moved away or removed while in use; a new one was started";
    if (moved.carried > 0)
        text += ", with the " + readings(moved.carried) + " of the session being recorded";
    if (moved.lost > 0)
        text += "; " + readings(moved.lost) + " of that session could not be read back";
    return text;
}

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
    m_check.reset();
    // The sync thread makes the last commits durable as it stops.
    m_sync.reset();
}

JournalStatus JournalWriter::openJournal()
{
    std::error_code error;
    if (m_path.has_parent_path() &&
        !std::filesystem::create_directories(m_path.parent_path(), error) && error)
        return {JournalFault::ReadOnly, "its folder cannot be made: " + error.message()};
    const bool existed = std::filesystem::file_size(m_path, error) > 0 && !error;
    JournalStatus opened = explained(m_journal.open(m_path), m_path);
    if (opened && !m_sync)
        m_sync = std::make_unique<DurableSync>(m_path);
    // A journal that was there may be damaged where no statement of ours
    // reads: check all of it, off this thread.
    if (opened && existed)
        m_check = std::make_unique<IntegrityCheck>(m_path);
    return opened;
}

JournalStatus JournalWriter::openOrMoveAside()
{
    JournalStatus opened = openJournal();
    if (opened.fault != JournalFault::Unreadable)
        return opened;
    // Never deleted: kept beside the new journal under the time it was found.
    const auto aside = moveAside(m_path, m_nowMs());
    if (!aside)
        return opened;
    opened = openJournal();
    tell({m_path, aside, 0, 0});
    return opened;
}

void JournalWriter::tell(const JournalMovedAside &moved)
{
    if (m_starting)
        m_movedAtStart = moved;
    if (m_events.movedAside)
        m_events.movedAside(moved);
}

JournalWriter::StartResult JournalWriter::start(int keepDays, const std::vector<std::int64_t> &keep)
{
    StartResult result;
    m_starting = true;
    m_movedAtStart.reset();
    result.status = openOrMoveAside();
    if (result.status && keepDays > 0) {
        const std::int64_t cutoff = m_nowMs() - keepDays * kDayMs;
        // The recorder's sessions whose recorder is gone: nobody will ever be
        // asked to restore them, so they go once nothing came for as long.
        std::vector<std::int64_t> interrupted;
        std::vector<std::pair<std::int64_t, std::int64_t>> unended;
        JournalStatus pruned = m_journal.unendedSessions(kRecorderSource, unended);
        for (const auto &[id, newestMs] : unended)
            if (newestMs < cutoff && SessionLock::isFree(m_path, id))
                interrupted.push_back(id);
        if (pruned)
            pruned = m_journal.prune(cutoff, result.pruned, interrupted, keep);
        // An old session kept one start longer harms nothing; damage does.
        if (damageHandled(pruned))
            result.status = openJournal();
    }
    if (!result.status)
        fail(result.status);
    m_starting = false;
    if (m_movedAtStart)
        result.movedAside = m_movedAtStart->aside;
    return result;
}

bool JournalWriter::damageHandled(const JournalStatus &status)
{
    if (status.fault != JournalFault::Unreadable || m_cannotMoveAside || !m_journal.isOpen())
        return false;
    return replaceJournal(true);
}

std::vector<SessionSummary> JournalWriter::unfinishedSessions()
{
    std::vector<SessionSummary> all;
    std::vector<SessionSummary> left;
    if (!m_journal.isOpen())
        return left;
    if (const JournalStatus listed = m_journal.sessions(all); !listed) {
        if (damageHandled(listed))
            openJournal();
        return left;
    }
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
    return loadRecords(session, [&out](JournalRecord &&r) { out.push_back(std::move(r)); });
}

bool JournalWriter::loadRecords(std::int64_t session,
                                const std::function<void(JournalRecord &&)> &take)
{
    if (!m_journal.isOpen())
        return false;
    const JournalStatus loaded = m_journal.eachRecord(session, take);
    if (damageHandled(loaded))
        openJournal();
    return static_cast<bool>(loaded);
}

bool JournalWriter::adopt(std::int64_t session)
{
    if (!m_lock.take(m_path, session))
        return false;
    m_session = session;
    m_sessionQueued = true;
    m_currentInfo = m_sessionInfo ? m_sessionInfo() : SessionInfo{};
    m_currentStartedMs = m_nowMs();
    m_newestCommitted = 0;
    std::optional<SessionSummary> summary;
    if (const JournalStatus read =
            m_journal.isOpen() ? m_journal.session(session, summary) : JournalStatus::ok();
        read && summary) {
        const std::string target = m_currentInfo.publishTarget;
        m_currentInfo = summary->info;
        m_currentInfo.publishTarget = target;
        m_currentStartedMs = summary->startedMs;
        m_newestCommitted = summary->readings;
    } else if (damageHandled(read)) {
        return true; // carried into a new journal with what could be read of it
    }
    if (!m_currentInfo.publishTarget.empty() && m_journal.isOpen())
        damageHandled(m_journal.registerPublishing(m_currentInfo.publishTarget, session));
    return true;
}

bool JournalWriter::markSeen(std::int64_t session)
{
    if (!m_journal.isOpen())
        return false;
    const JournalStatus marked = m_journal.markSeen(session);
    if (damageHandled(marked))
        openJournal();
    return static_cast<bool>(marked);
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

void JournalWriter::noteEvent(std::string kind, std::string detail,
                              std::optional<std::int64_t> atMs)
{
    if (!m_sessionQueued)
        return;
    Op op;
    op.kind = Op::Kind::Event;
    op.atMs = atMs ? *atMs : m_nowMs();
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
    takeCheckFinding();
    flush(false);
}

void JournalWriter::takeCheckFinding()
{
    if (!m_check)
        return;
    const std::optional<JournalStatus> found = m_check->finding();
    if (!found)
        return;
    m_check.reset();
    if (found->fault == JournalFault::Unreadable && !m_cannotMoveAside && m_journal.isOpen()) {
        replaceJournal(true);
        return;
    }
    // Sound (or it could not be checked: nothing was found): what was kept
    // for it is in the file.
    m_uncheckedRecords.clear();
    m_uncheckedEvents.clear();
}

bool JournalWriter::replaceJournal(bool damaged)
{
    JournalMovedAside moved;
    moved.journal = m_path;
    if (damaged && m_journal.isStillAtItsPath()) {
        moved.aside = moveAside(m_path, m_nowMs());
        if (!moved.aside) {
            // Left where it is: recording goes on into it as far as it can.
            m_cannotMoveAside = true;
            fail({JournalFault::Unreadable,
                  "it is damaged and cannot be moved aside (its folder cannot be written)"});
            return false;
        }
    }

    // The session being recorded: its records from the old file (still
    // open, wherever it is now) as far as they can be read, and from memory
    // those written since the damage check began, which are exact.
    std::unique_ptr<CarriedSession> carried;
    if (m_session != 0) {
        carried = std::make_unique<CarriedSession>();
        carried->id = m_session;
        carried->startedMs = m_currentStartedMs;
        carried->info = m_currentInfo;
        std::map<std::int64_t, JournalRecord> byNumber;
        std::vector<RecordGap> gaps;
        m_journal.salvageRecords(
            m_session, [&byNumber](JournalRecord &&r) { byNumber[r.number] = std::move(r); }, gaps);
        for (JournalRecord &r : m_uncheckedRecords)
            byNumber[r.number] = std::move(r);
        std::int64_t newest = m_newestCommitted;
        for (auto &[number, record] : byNumber) {
            newest = std::max(newest, number);
            carried->records.push_back(std::move(record));
        }
        if (!m_journal.events(m_session, carried->events))
            carried->events = m_uncheckedEvents;
        if (!carried->info.publishTarget.empty())
            m_journal.publishedUpTo(carried->info.publishTarget, m_session, carried->acked);
        moved.carried = static_cast<std::int64_t>(carried->records.size());
        moved.lost = std::max<std::int64_t>(0, newest - moved.carried);

        // What waits for this session and is carried already goes once only.
        std::set<std::int64_t> have;
        for (const JournalRecord &r : carried->records)
            have.insert(r.number);
        for (auto it = m_ops.begin();
             it != m_ops.end() && it->kind != Op::Kind::End && it->kind != Op::Kind::Begin;) {
            if (it->kind == Op::Kind::Record && have.count(it->record.number))
                it = m_ops.erase(it);
            else
                ++it;
        }
    }
    m_check.reset();
    m_uncheckedRecords.clear();
    m_uncheckedEvents.clear();
    // Every connection to the old file goes; the next write opens the new one.
    m_sync.reset();
    m_journal.close();
    if (carried) {
        Op carry;
        carry.kind = Op::Kind::Carry;
        carry.carried = std::move(carried);
        m_ops.push_front(std::move(carry));
    }
    tell(moved);
    return true;
}

void JournalWriter::flush(bool force)
{
    if (m_ops.empty())
        return;
    if (m_faulted && !force && m_nowMs() < m_nextTryMs)
        return; // tried a moment ago: the next record or retry() tries again
    // Another program moved the file aside (it found it damaged), or it was
    // removed: what is written goes to the file at the path, with this
    // session. Looked at once a second: what went into the old file
    // meanwhile is read back from it with the rest of the session.
    if (m_journal.isOpen() && m_nowMs() >= m_nextPathLookMs) {
        m_nextPathLookMs = m_nowMs() + kRetryMs;
        if (!m_journal.isStillAtItsPath())
            replaceJournal(false);
    }
    bool replaced = false;
    while (!m_ops.empty()) {
        if (!m_journal.isOpen()) {
            if (const JournalStatus opened = openOrMoveAside(); !opened) {
                fail(opened);
                return;
            }
        }
        const JournalStatus applied = apply(m_ops.front());
        if (!applied) {
            // Damage found by a statement: once a flush, a new journal.
            if (!replaced && applied.fault == JournalFault::Unreadable && !m_cannotMoveAside &&
                replaceJournal(true)) {
                replaced = true;
                continue;
            }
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
        const SessionInfo info = m_sessionInfo ? m_sessionInfo() : SessionInfo{};
        JournalStatus begun = m_journal.beginSession(info, op.atMs, id);
        if (begun) {
            m_session = id;
            m_currentInfo = info;
            m_currentStartedMs = op.atMs;
            m_newestCommitted = 0;
            m_lock.take(m_path, id);
            if (m_sync)
                m_sync->noteCommit();
        }
        return begun;
    }
    case Op::Kind::Carry: {
        std::int64_t id = 0;
        JournalStatus carried = m_journal.insertCarriedSession(*op.carried, id);
        if (carried) {
            if (id != m_session) {
                m_lock.release(true);
                m_lock.take(m_path, id);
            }
            m_session = id;
            if (!op.carried->records.empty())
                m_newestCommitted = op.carried->records.back().number;
            if (m_sync)
                m_sync->noteCommit();
        }
        return carried;
    }
    case Op::Kind::Record: {
        JournalStatus appended = m_journal.appendRecord(m_session, op.record);
        if (appended) {
            m_newestCommitted = std::max<std::int64_t>(m_newestCommitted, op.record.number);
            if (m_check)
                m_uncheckedRecords.push_back(op.record);
            if (m_sync)
                m_sync->noteCommit();
            if (m_events.recordCommitted)
                m_events.recordCommitted(m_session, op.record.number);
        }
        return appended;
    }
    case Op::Kind::Event: {
        JournalStatus noted =
            m_journal.appendEvent(m_session, op.atMs, op.eventKind, op.eventDetail);
        if (noted) {
            if (m_check)
                m_uncheckedEvents.push_back(
                    {op.atMs, isoLocalTime(op.atMs), op.eventKind, op.eventDetail});
            if (m_sync)
                m_sync->noteCommit();
        }
        return noted;
    }
    case Op::Kind::End: {
        JournalStatus ended = m_journal.endSession(m_session, op.end, op.atMs);
        if (ended) {
            m_lock.release(true);
            m_session = 0;
            m_uncheckedRecords.clear();
            m_uncheckedEvents.clear();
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
