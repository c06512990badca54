// The journal's file: what it keeps, and how it behaves when the file is not
// a database, is damaged, was torn by a kill, or is shared.
#include "journal/journal.h"
#include "journal/journal_path.h"
#include "journal/session_lock.h"
#include "journal/session_reader.h"
#include "tests/journal/journal_test_support.h"
#include "tests/support/journal_snapshot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <thread>

namespace ampertrace
{
namespace
{

using testing::JournalFolder;
using testing::nthFrame;

// A listener that writes straight into an open journal, one session.
class DirectWriter : public RecordListener
{
public:
    DirectWriter(Journal &journal, std::int64_t session) : m_journal(journal), m_session(session) {}
    void recordStored(const StoredRecord &s) override
    {
        last = m_journal.appendRecord(m_session, journalRecordOf(s));
    }
    void logCleared(LogClearCause) override {}
    JournalStatus last;

private:
    Journal &m_journal;
    std::int64_t m_session;
};

class JournalFile : public JournalFolder
{
protected:
    std::filesystem::path dbPath() const { return m_folder / "journal.db"; }
};

TEST_F(JournalFile, KeepsEveryFieldOfEachRecordAndTheFrameDecodesAgain)
{
    Journal journal;
    ASSERT_TRUE(journal.open(dbPath()));
    std::int64_t session = 0;
    ASSERT_TRUE(journal.beginSession({"/dev/ttyUSB0", false, kProgramSource, "0.1.0", {}},
                                     1765648501250, session));
    DirectWriter writer(journal, session);
    std::vector<DataRecord> stored;
    const std::vector<MeterFrame> frames{nthFrame(1), nthFrame(4), testing::overloadFrame()};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        stored.push_back(testing::storeFrame(writer, static_cast<std::int32_t>(i + 1), frames[i],
                                             1765648501250 + 500 * static_cast<std::int64_t>(i)));
        ASSERT_TRUE(writer.last) << writer.last.text;
    }

    std::vector<JournalRecord> back;
    ASSERT_TRUE(journal.records(session, back));
    ASSERT_EQ(back.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const Reading again = decodeFrame(back[i].frame);
        EXPECT_EQ(back[i].frame, frames[i]);
        EXPECT_EQ(back[i].number, stored[i].number);
        EXPECT_EQ(back[i].value, stored[i].value); // bit for bit, sign included
        EXPECT_EQ(back[i].data, stored[i].data);
        EXPECT_EQ(back[i].function, stored[i].function);
        EXPECT_EQ(back[i].unit, stored[i].unit);
        EXPECT_EQ(back[i].time, stored[i].time);
        EXPECT_EQ(back[i].gridFunction, again.gridFunctionText.value_or(""));
        EXPECT_EQ(back[i].gridUnit, again.unitText.value_or(""));
        EXPECT_EQ(back[i].utcMs, 1765648501250 + 500 * static_cast<std::int64_t>(i));
        EXPECT_EQ(again.valueText, stored[i].data);
    }

    std::optional<SessionSummary> summary;
    ASSERT_TRUE(journal.session(session, summary));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->readings, 3);
    EXPECT_EQ(summary->end, SessionEnd::Open);
    EXPECT_FALSE(summary->ended);
    EXPECT_EQ(summary->info.port, "/dev/ttyUSB0");
    EXPECT_EQ(summary->info.version, "0.1.0");
    EXPECT_EQ(summary->lastUtcMs, 1765648502250);

    ASSERT_TRUE(journal.endSession(session, SessionEnd::Cleared, 1765648600000));
    ASSERT_TRUE(journal.session(session, summary));
    EXPECT_EQ(summary->end, SessionEnd::Cleared);
    EXPECT_TRUE(summary->ended);
}

TEST(JournalTime, IsoTextHasMillisecondsAndTheOffset)
{
    // Runs in UTC and in a zone east of it; the offset follows the zone.
    struct Case {
        const char *zone;
        std::int64_t ms;
        const char *text;
    } cases[] = {
        {"UTC0", 1765648501250, "2025-12-13T17:55:01.250+00:00"},
        {"UTC0", 5, "1970-01-01T00:00:00.005+00:00"},
        {"XST-5:30", 1765648501001, "2025-12-13T23:25:01.001+05:30"},
        {"YST8", 1765648501999, "2025-12-13T09:55:01.999-08:00"},
    };
    const char *saved = std::getenv("TZ");
    const std::string savedZone = saved ? saved : "";
    for (const Case &c : cases) {
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        EXPECT_EQ(isoLocalTime(c.ms), c.text) << c.zone;
    }
    if (saved)
        ::setenv("TZ", savedZone.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST_F(JournalFile, AFileThatIsNotADatabaseIsUnreadableAndLeftAsItWas)
{
    {
        std::ofstream garbage(dbPath(), std::ios::binary);
        garbage << "these are my notes, not a database\n";
        for (int i = 0; i < 200; ++i)
            garbage << "line " << i << '\n';
    }
    const auto before = std::filesystem::file_size(dbPath());
    Journal journal;
    const JournalStatus opened = journal.open(dbPath());
    EXPECT_EQ(opened.fault, JournalFault::Unreadable) << opened.text;
    EXPECT_FALSE(journal.isOpen());
    EXPECT_EQ(std::filesystem::file_size(dbPath()), before);
}

TEST_F(JournalFile, ADamagedSchemaPageIsUnreadable)
{
    {
        Journal journal;
        ASSERT_TRUE(journal.open(dbPath()));
        std::int64_t session = 0;
        ASSERT_TRUE(journal.beginSession({}, 1, session));
    }
    {
        // The first page holds the schema after its 100-byte header.
        std::fstream file(dbPath(), std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(100);
        const std::string noise(3000, '\x5a');
        file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
    }
    Journal journal;
    EXPECT_EQ(journal.open(dbPath()).fault, JournalFault::Unreadable);
}

TEST_F(JournalFile, ATornLastCommitLeavesEveryWholeRecordAndNoHalfOne)
{
    const std::filesystem::path left = m_folder / "left-by-kill.db";
    constexpr int kRecords = 40;
    {
        Journal journal;
        ASSERT_TRUE(journal.open(dbPath()));
        std::int64_t session = 0;
        ASSERT_TRUE(journal.beginSession({}, 1, session));
        DirectWriter writer(journal, session);
        for (int n = 1; n <= kRecords; ++n)
            testing::storeFrame(writer, n, nthFrame(n), 1000 + n);
        // The files as a killed process leaves them (its connection never
        // closed, nothing checkpointed), with the last commit cut short.
        std::filesystem::copy_file(dbPath(), left);
        std::filesystem::path wal = dbPath();
        wal += "-wal";
        std::filesystem::path leftWal = left;
        leftWal += "-wal";
        std::filesystem::copy_file(wal, leftWal);
        std::filesystem::resize_file(leftWal, std::filesystem::file_size(leftWal) - 100);
    }
    Journal journal;
    ASSERT_TRUE(journal.open(left));
    std::vector<SessionSummary> sessions;
    ASSERT_TRUE(journal.sessions(sessions));
    ASSERT_EQ(sessions.size(), 1u);
    std::vector<JournalRecord> back;
    ASSERT_TRUE(journal.records(sessions[0].id, back));
    ASSERT_EQ(back.size(), static_cast<std::size_t>(kRecords - 1));
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].number, static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(back[i].frame, nthFrame(back[i].number));
        EXPECT_EQ(back[i].data, decodeFrame(back[i].frame).valueText);
    }
}

TEST_F(JournalFile, PruningTakesOldEndedAndSeenSessionsButNeverAnUnseenUnfinishedOne)
{
    Journal journal;
    ASSERT_TRUE(journal.open(dbPath()));
    constexpr std::int64_t kDay = 24LL * 3600 * 1000;
    constexpr std::int64_t kNow = 100 * kDay;
    struct Case {
        const char *name;
        std::int64_t startedMs;
        SessionEnd end;
        bool seen;
        bool kept;
    } cases[] = {
        {"old clean", kNow - 40 * kDay, SessionEnd::Clean, false, false},
        {"old cleared", kNow - 31 * kDay, SessionEnd::Cleared, false, false},
        {"old at limit", kNow - 31 * kDay, SessionEnd::Limit, false, false},
        {"old seen", kNow - 60 * kDay, SessionEnd::Open, true, false},
        {"old never seen", kNow - 90 * kDay, SessionEnd::Open, false, true},
        {"old failed", kNow - 35 * kDay, SessionEnd::Failed, false, false},
        {"recent clean", kNow - 29 * kDay, SessionEnd::Clean, false, true},
        {"recent seen", kNow - kDay, SessionEnd::Open, true, true},
        {"recent failed", kNow - 2 * kDay, SessionEnd::Failed, false, true},
    };
    std::map<std::int64_t, const Case *> byId;
    for (const Case &c : cases) {
        std::int64_t id = 0;
        // Each registered for publishing, as a recorder with a broker makes them.
        ASSERT_TRUE(journal.beginSession(
            {c.name, false, kProgramSource, "v", "mqtt://127.0.0.1:1883/ampertrace/m1"},
            c.startedMs, id));
        DirectWriter writer(journal, id);
        testing::storeFrame(writer, 1, nthFrame(1), c.startedMs);
        // The port lost and back, as the recorder notes it.
        ASSERT_TRUE(journal.appendEvent(id, c.startedMs + 500, "port-lost", "/dev/ttyUSB0: gone"));
        if (c.end != SessionEnd::Open) {
            ASSERT_TRUE(journal.endSession(id, c.end, c.startedMs + 1000));
        }
        if (c.seen) {
            ASSERT_TRUE(journal.markSeen(id));
        }
        byId[id] = &c;
    }
    std::int64_t pruned = 0;
    ASSERT_TRUE(journal.prune(kNow - 30 * kDay, pruned));
    EXPECT_EQ(pruned, 5);
    std::vector<SessionSummary> left;
    ASSERT_TRUE(journal.sessions(left));
    std::set<std::int64_t> leftIds;
    for (const SessionSummary &s : left)
        leftIds.insert(s.id);
    for (const auto &[id, c] : byId) {
        EXPECT_EQ(leftIds.count(id) == 1, c->kept) << c->name;
        std::vector<JournalRecord> records;
        ASSERT_TRUE(journal.records(id, records));
        EXPECT_EQ(records.size(), c->kept ? 1u : 0u)
            << c->name << ": records go with their session";
        std::vector<JournalEvent> events;
        ASSERT_TRUE(journal.events(id, events));
        EXPECT_EQ(events.size(), c->kept ? 1u : 0u) << c->name << ": so do events";
    }
}

TEST_F(JournalFile, PruningSparesTheSessionsAskedForAndCountsThoseItRemoved)
{
    Journal journal;
    ASSERT_TRUE(journal.open(dbPath()));
    constexpr std::int64_t kDay = 24LL * 3600 * 1000;
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 3; ++i) {
        std::int64_t id = 0;
        ASSERT_TRUE(journal.beginSession({"/dev/ttyUSB0", false, kRecorderSource, "v", {}},
                                         40 * kDay + i, id));
        DirectWriter writer(journal, id);
        testing::storeFrame(writer, 1, nthFrame(i), 40 * kDay + i);
        ASSERT_TRUE(journal.endSession(id, SessionEnd::Clean, 40 * kDay + i + 1));
        ids.push_back(id);
    }
    std::int64_t pruned = 0;
    ASSERT_TRUE(journal.prune(80 * kDay, pruned, {}, {ids[0], ids[2]}));
    EXPECT_EQ(pruned, 1);
    std::vector<SessionSummary> left;
    ASSERT_TRUE(journal.sessions(left));
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].id, ids[0]);
    EXPECT_EQ(left[1].id, ids[2]);
    EXPECT_EQ(left[1].readings, 1) << "a session kept keeps its readings";
}

// The journal as the version before this one made it: the same tables,
// the sessions' ids without AUTOINCREMENT.
void makeEarlierJournal(const std::filesystem::path &path)
{
    SqliteDatabase raw;
    ASSERT_TRUE(raw.open(path, 0));
    ASSERT_TRUE(raw.execute(
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE sessions( id INTEGER PRIMARY KEY, started TEXT NOT NULL,"
        " started_ms INTEGER NOT NULL, ended TEXT, end_kind TEXT NOT NULL DEFAULT 'open',"
        " seen INTEGER NOT NULL DEFAULT 0, port TEXT NOT NULL, simulated INTEGER NOT NULL,"
        " source TEXT NOT NULL, version TEXT NOT NULL);"
        "CREATE TABLE records( session INTEGER NOT NULL REFERENCES sessions(id),"
        " number INTEGER NOT NULL, utc_ms INTEGER NOT NULL, time TEXT NOT NULL,"
        " function TEXT NOT NULL, unit TEXT NOT NULL, data TEXT NOT NULL, value REAL NOT NULL,"
        " grid_function TEXT NOT NULL, grid_unit TEXT NOT NULL, frame BLOB NOT NULL,"
        " PRIMARY KEY(session, number)) WITHOUT ROWID;"
        "CREATE TABLE events( session INTEGER NOT NULL REFERENCES sessions(id),"
        " at_ms INTEGER NOT NULL, at TEXT NOT NULL, kind TEXT NOT NULL, detail TEXT NOT NULL);"
        "CREATE INDEX events_of_session ON events(session, at_ms);"
        "CREATE TABLE published( target TEXT NOT NULL,"
        " session INTEGER NOT NULL REFERENCES sessions(id), acked INTEGER NOT NULL DEFAULT 0,"
        " PRIMARY KEY(target, session)) WITHOUT ROWID;"
        "PRAGMA user_version=3;"));
}

TEST_F(JournalFile, ASessionIdIsNeverGivenAgainAndAnEarlierVersionStillReadsAndWritesTheFile)
{
    constexpr std::int64_t kDay = 24LL * 3600 * 1000;
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "a journal an earlier version made" : "a new journal");
        std::filesystem::remove(dbPath());
        if (earlier)
            makeEarlierJournal(dbPath());
        Journal journal;
        ASSERT_TRUE(journal.open(dbPath()));
        std::int64_t newest = 0;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(journal.beginSession({"/dev/ttyUSB0", false, kProgramSource, "v", {}},
                                             kDay + i, newest));
            DirectWriter writer(journal, newest);
            testing::storeFrame(writer, 1, nthFrame(i), kDay + i);
            ASSERT_TRUE(writer.last) << writer.last.text;
            ASSERT_TRUE(journal.endSession(newest, SessionEnd::Clean, kDay + i + 1));
        }
        // Every session, the newest among them, is removed for its age.
        std::int64_t pruned = 0;
        ASSERT_TRUE(journal.prune(40 * kDay, pruned));
        ASSERT_EQ(pruned, 3);
        std::int64_t next = 0;
        ASSERT_TRUE(journal.beginSession({"/dev/ttyUSB0", false, kProgramSource, "v", {}},
                                         41 * kDay, next));
        EXPECT_GT(next, newest) << "an id named in files and on the broker is never given again";

        // The file as the earlier version reads and writes it: the same
        // schema version, the same columns, and its own insert of a session.
        SqliteDatabase raw;
        ASSERT_TRUE(raw.open(dbPath(), 1000));
        JournalStatus status;
        SqliteStatement version = raw.prepare("PRAGMA user_version", status);
        ASSERT_EQ(version.step(), SQLITE_ROW);
        EXPECT_EQ(version.integer(0), 3);
        SqliteStatement columns = raw.prepare("SELECT group_concat(name, ' ') FROM "
                                              "pragma_table_info('sessions')",
                                              status);
        ASSERT_EQ(columns.step(), SQLITE_ROW);
        EXPECT_EQ(columns.text(0),
                  "id started started_ms ended end_kind seen port simulated source version");
        ASSERT_TRUE(raw.execute("INSERT INTO sessions(started, started_ms, port, simulated, source,"
                                " version) VALUES('2026-01-01T00:00:00.000+00:00', 1, 'p', 0,"
                                " 'program', '0.1.0')"));
        EXPECT_GT(raw.lastInsertId(), next);
        SqliteStatement check = raw.prepare("PRAGMA integrity_check", status);
        ASSERT_EQ(check.step(), SQLITE_ROW);
        EXPECT_EQ(check.text(0), "ok");
    }
}

TEST_F(JournalFile, ReadersLeaveAJournalInEitherModeByteForByteAsItWas)
{
    const std::filesystem::path folder = m_folder / "copies";
    std::filesystem::create_directories(folder);
    std::int64_t session = 0;
    {
        Journal journal;
        ASSERT_TRUE(journal.open(folder / "wal.db"));
        ASSERT_TRUE(journal.beginSession({"/dev/ttyUSB0", false, kRecorderSource, "v", {}},
                                         1765648501250, session));
        DirectWriter writer(journal, session);
        for (int n = 1; n <= 50; ++n)
            testing::storeFrame(writer, n, nthFrame(n), 1765648501250 + 500 * n);
        ASSERT_TRUE(journal.endSession(session, SessionEnd::Clean, 1765648530000));
    }
    testing::vacuumInto(folder / "wal.db", folder / "rollback.db");
    const auto before = testing::folderState(folder);
    ASSERT_EQ(before.size(), 2u) << "the journal left nothing beside it as it closed";

    for (const char *name : {"wal.db", "rollback.db"}) {
        SCOPED_TRACE(name);
        const int mode = testing::journalModeOfFile(folder / name);
        {
            Journal reader;
            ASSERT_TRUE(reader.open(folder / name, Journal::OpenOptions{false}));
            std::vector<SessionSummary> sessions;
            ASSERT_TRUE(reader.sessions(sessions));
            ASSERT_EQ(sessions.size(), 1u);
            std::vector<JournalRecord> records;
            ASSERT_TRUE(reader.records(session, records));
            EXPECT_EQ(records.size(), 50u);
        }
        {
            SessionReader reader;
            ASSERT_TRUE(reader.open(folder / name));
            std::int64_t count = 0;
            ASSERT_TRUE(reader.rowsAfter(session, 0, [&count](const SessionRow &) {
                ++count;
                return true;
            }));
            EXPECT_EQ(count, 50);
        }
        EXPECT_EQ(testing::journalModeOfFile(folder / name), mode) << "its journal mode as it was";
        EXPECT_EQ(testing::folderState(folder), before)
            << "no -wal or -shm left, not a byte changed";
    }

    // Several readers at once in this process (the history reads a big
    // session in two halves on two threads), closed in either order: the
    // last to close removes what they needed.
    for (int round = 0; round < 20; ++round) {
        SessionReader first;
        SessionReader second;
        ASSERT_TRUE(first.open(folder / "wal.db"));
        std::int64_t newest = 0;
        ASSERT_TRUE(first.newestSessionId(newest));
        ASSERT_TRUE(second.open(folder / "wal.db")); // its -wal is there now: the first's
        ASSERT_TRUE(second.newestSessionId(newest));
        std::thread other([&second, session] {
            EXPECT_TRUE(second.rowsAfter(session, 0, [](const SessionRow &) { return true; }));
            second.close();
        });
        EXPECT_TRUE(first.rowsAfter(session, 0, [](const SessionRow &) { return true; }));
        if (round % 2 == 0)
            first.close();
        other.join();
        first.close();
        EXPECT_EQ(testing::folderState(folder), before) << "round " << round;
    }

    // A path that holds no journal is never made by looking at it.
    Journal reader;
    EXPECT_FALSE(reader.open(folder / "typo.db", Journal::OpenOptions{false}));
    SessionReader lean;
    EXPECT_FALSE(lean.open(folder / "typo.db"));
    EXPECT_EQ(testing::folderState(folder), before);
}

TEST_F(JournalFile, AReaderSeesHowEachSessionStandsByItsEndAndItsWritersLock)
{
    Journal journal;
    ASSERT_TRUE(journal.open(dbPath()));
    std::int64_t recording = 0, interrupted = 0, seen = 0, failed = 0;
    for (std::int64_t *id : {&recording, &interrupted, &seen, &failed})
        ASSERT_TRUE(
            journal.beginSession({"/dev/ttyUSB0", false, kRecorderSource, "v", {}}, 1, *id));
    SessionLock writing;
    ASSERT_TRUE(writing.take(dbPath(), recording)); // its recorder still runs
    {
        SessionLock gone;
        ASSERT_TRUE(gone.take(dbPath(), interrupted)); // killed: the lock goes with it
    }
    ASSERT_TRUE(journal.markSeen(seen));
    ASSERT_TRUE(journal.endSession(failed, SessionEnd::Failed, 2));

    std::vector<SessionSummary> all;
    ASSERT_TRUE(journal.sessions(all));
    ASSERT_EQ(all.size(), 4u);
    const std::map<std::int64_t, std::string> expected = {
        {recording, "open"}, {interrupted, "interrupted"}, {seen, "seen"}, {failed, "failed"}};
    for (const SessionSummary &s : all)
        EXPECT_EQ(sessionStateWord(s, dbPath()), expected.at(s.id)) << s.id;
    EXPECT_EQ(all[3].end, SessionEnd::Failed) << "the end read back as it was stored";
}

TEST_F(JournalFile, ACarriedSessionKeepsItsNumberWhereItIsFreeAndTakesANewOneWhereNot)
{
    Journal journal;
    ASSERT_TRUE(journal.open(dbPath()));
    CarriedSession carried;
    carried.id = 7;
    carried.startedMs = 1765648501000;
    carried.info = {"/dev/ttyUSB0", true, kRecorderSource, "0.1.0", "mqtt://127.0.0.1/ampertrace"};
    for (std::int32_t n = 1; n <= 3; ++n) {
        JournalRecord record;
        record.number = n;
        record.utcMs = carried.startedMs + n;
        record.frame = nthFrame(n);
        carried.records.push_back(record);
    }
    carried.events.push_back({carried.startedMs + 2, "", "port-lost", "/dev/ttyUSB0: gone"});
    carried.acked = 2;

    std::int64_t first = 0;
    ASSERT_TRUE(journal.insertCarriedSession(carried, first));
    EXPECT_EQ(first, 7);
    std::int64_t second = 0;
    ASSERT_TRUE(journal.insertCarriedSession(carried, second)); // 7 is taken now
    EXPECT_NE(second, 7);
    for (const std::int64_t id : {first, second}) {
        SCOPED_TRACE(id);
        std::optional<SessionSummary> summary;
        ASSERT_TRUE(journal.session(id, summary));
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->readings, 3);
        EXPECT_EQ(summary->startedMs, carried.startedMs);
        EXPECT_TRUE(summary->info.simulated);
        EXPECT_EQ(summary->info.source, kRecorderSource);
        std::vector<JournalEvent> events;
        ASSERT_TRUE(journal.events(id, events));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, "port-lost");
        std::int64_t acked = 0;
        ASSERT_TRUE(journal.publishedUpTo(carried.info.publishTarget, id, acked));
        EXPECT_EQ(acked, 2) << "what the broker acknowledged is not sent again";
    }
}

TEST_F(JournalFile, PublishingProgressIsKeptPerTargetAndSessionAndNeverGoesBack)
{
    Journal journal;
    ASSERT_TRUE(journal.open(dbPath()));
    const std::string broker = "mqtt://127.0.0.1:1883/ampertrace/m1";
    const std::string other = "mqtts://lab.example:8883/ampertrace/m1";
    const auto session = [&](const std::string &target, int records) {
        std::int64_t id = 0;
        EXPECT_TRUE(journal.beginSession({"/dev/ttyUSB0", false, kRecorderSource, "v", target},
                                         1765648501250, id));
        DirectWriter writer(journal, id);
        for (int n = 1; n <= records; ++n)
            testing::storeFrame(writer, n, nthFrame(n), 1765648501250 + n);
        return id;
    };
    const std::int64_t a = session(broker, 5);
    const std::int64_t b = session({}, 3);
    const std::int64_t c = session(broker, 2);
    ASSERT_TRUE(journal.registerPublishing(other, b));

    const auto backlog = [&](const std::string &target) {
        std::vector<PublishProgress> out;
        EXPECT_TRUE(journal.publishBacklog(target, out));
        std::vector<std::array<std::int64_t, 3>> rows;
        for (const PublishProgress &p : out)
            rows.push_back({p.session, p.acked, p.newest});
        return rows;
    };
    using Rows = std::vector<std::array<std::int64_t, 3>>;
    EXPECT_EQ(backlog(broker), (Rows{{a, 0, 5}, {c, 0, 2}}))
        << "sessions begun with a target are registered as they begin, oldest first";
    EXPECT_EQ(backlog(other), (Rows{{b, 0, 3}}));

    ASSERT_TRUE(journal.setPublished(broker, {{a, 5}, {c, 1}}));
    EXPECT_EQ(backlog(broker), (Rows{{c, 1, 2}}));
    ASSERT_TRUE(journal.setPublished(broker, {{a, 3}}));
    EXPECT_EQ(backlog(broker), (Rows{{c, 1, 2}})) << "a late, lower mark never sends again";

    std::vector<std::int32_t> numbers;
    ASSERT_TRUE(journal.recordsAfter(a, 2, 2, [&](JournalRecord &&r) {
        numbers.push_back(r.number);
        EXPECT_EQ(r.frame, nthFrame(r.number));
    }));
    EXPECT_EQ(numbers, (std::vector<std::int32_t>{3, 4}));
}

TEST_F(JournalFile, AnEarlierJournalGainsThePublishingTableAndKeepsItsRecords)
{
    std::int64_t id = 0;
    {
        Journal journal;
        ASSERT_TRUE(journal.open(dbPath()));
        ASSERT_TRUE(journal.beginSession({"/dev/ttyUSB0", false, kProgramSource, "v", {}},
                                         1765648501250, id));
        DirectWriter writer(journal, id);
        testing::storeFrame(writer, 1, nthFrame(1), 1765648501250);
    }
    {
        // As the version before publishing left it.
        SqliteDatabase raw;
        ASSERT_TRUE(raw.open(dbPath(), 0));
        ASSERT_TRUE(raw.execute("DROP TABLE published; PRAGMA user_version=2"));
    }
    Journal journal;
    ASSERT_TRUE(journal.open(dbPath()));
    ASSERT_TRUE(journal.registerPublishing("mqtt://127.0.0.1:1883/ampertrace/m1", id));
    std::vector<PublishProgress> backlog;
    ASSERT_TRUE(journal.publishBacklog("mqtt://127.0.0.1:1883/ampertrace/m1", backlog));
    ASSERT_EQ(backlog.size(), 1u);
    EXPECT_EQ(backlog[0].newest, 1);
}

TEST_F(JournalFile, AnotherProgramsLockMakesAWriteBusyAtOnceNotAWait)
{
    Journal ours;
    ASSERT_TRUE(ours.open(dbPath()));
    std::int64_t session = 0;
    ASSERT_TRUE(ours.beginSession({}, 1, session));
    Journal theirs;
    ASSERT_TRUE(theirs.open(dbPath()));
    SqliteDatabase raw;
    ASSERT_TRUE(raw.open(dbPath(), 0));
    ASSERT_TRUE(raw.execute("BEGIN IMMEDIATE"));

    DirectWriter writer(ours, session);
    testing::storeFrame(writer, 1, nthFrame(1), 1);
    EXPECT_EQ(writer.last.fault, JournalFault::Busy);

    ASSERT_TRUE(raw.execute("COMMIT"));
    testing::storeFrame(writer, 1, nthFrame(1), 1);
    EXPECT_TRUE(writer.last) << writer.last.text;
}

TEST_F(JournalFile, AJournalOfANewerVersionIsRefusedNotChanged)
{
    {
        SqliteDatabase raw;
        ASSERT_TRUE(raw.open(dbPath(), 0));
        ASSERT_TRUE(raw.execute("PRAGMA user_version=99"));
    }
    Journal journal;
    EXPECT_EQ(journal.open(dbPath()).fault, JournalFault::TooNew);
}

TEST(JournalPath, FollowsTheStateFolderRules)
{
    struct Case {
        const char *stateHome;
        const char *home;
        const char *expected;
    } cases[] = {
        {"/srv/state", "/home/ann", "/srv/state/ampertrace/journal.db"},
        {"", "/home/ann", "/home/ann/.local/state/ampertrace/journal.db"},
        {"relative/state", "/home/ann", "/home/ann/.local/state/ampertrace/journal.db"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        const auto path = defaultJournalPath([&](const char *name) {
            return std::string(std::string_view(name) == "XDG_STATE_HOME" ? c.stateHome
                               : std::string_view(name) == "HOME"         ? c.home
                                                                          : "");
        });
        EXPECT_EQ(path.string(), c.expected) << c.stateHome << " | " << c.home;
    }
}

} // namespace
} // namespace ampertrace
