// The journal following the recording: sessions per log, what a crash
// leaves to restore, and writing on through a full disk, a missing folder
// and another program's lock.
#include "journal/session_lock.h"
#include "tests/journal/journal_test_support.h"
#include "tests/support/journal_contents.h"
#include "tests/support/journal_damage.h"
#include "tests/support/journal_snapshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <thread>

namespace ampertrace
{
namespace
{

using testing::JournalFolder;
using testing::nthFrame;
using testing::storeFrame;

class JournalWriterTest : public JournalFolder
{
protected:
    std::unique_ptr<JournalWriter> makeWriter(const std::string &port = "/dev/ttyUSB0",
                                              bool simulated = false)
    {
        auto writer = std::make_unique<JournalWriter>(
            journalPath(),
            [port, simulated] {
                return SessionInfo{port, simulated, kProgramSource, "0.1.0", {}};
            },
            [this] { return now; });
        writer->setEvents({[this](const JournalStatus &s) { faults.push_back(s); },
                           [this] { ++resumed; },
                           {},
                           [this](const JournalMovedAside &m) { moves.push_back(m); }});
        return writer;
    }

    // Ended sessions of `each` records, as programs that ended cleanly leave them.
    void writeEndedSessions(int count, int each)
    {
        auto writer = makeWriter();
        ASSERT_TRUE(writer->start(30).status);
        for (int s = 0; s < count; ++s) {
            for (int n = 1; n <= each; ++n)
                storeFrame(*writer, n, nthFrame(1000 * s + n), now + n);
            writer->logCleared(LogClearCause::User);
        }
        writer->endCleanly();
    }

    // Calls retry() as the owner's timer does until `done` holds.
    bool retryUntil(JournalWriter &writer, const std::function<bool()> &done)
    {
        for (int i = 0; i < 1000 && !done(); ++i) {
            writer.retry();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }

    std::vector<SessionSummary> sessions()
    {
        Journal reader;
        std::vector<SessionSummary> out;
        EXPECT_TRUE(reader.open(journalPath()));
        EXPECT_TRUE(reader.sessions(out));
        return out;
    }

    std::vector<JournalRecord> records(std::int64_t session)
    {
        Journal reader;
        std::vector<JournalRecord> out;
        EXPECT_TRUE(reader.open(journalPath()));
        EXPECT_TRUE(reader.records(session, out));
        return out;
    }

    std::int64_t now = 1765648501000;
    std::vector<JournalStatus> faults;
    std::vector<JournalMovedAside> moves;
    int resumed = 0;
};

TEST_F(JournalWriterTest, SessionsFollowTheLogThroughClearingsAndTheEnd)
{
    auto writer = makeWriter();
    ASSERT_TRUE(writer->start(30).status);
    EXPECT_TRUE(sessions().empty()) << "no session before the first record";

    for (int n = 1; n <= 3; ++n)
        storeFrame(*writer, n, nthFrame(n), now + n);
    writer->logCleared(LogClearCause::User);
    for (int n = 1; n <= 2; ++n)
        storeFrame(*writer, n, nthFrame(10 + n), now + 10 + n);
    writer->logCleared(LogClearCause::Limit);
    writer->logCleared(LogClearCause::User); // an empty log's clearing ends nothing
    storeFrame(*writer, 1, nthFrame(20), now + 20);
    writer->endCleanly();

    const auto all = sessions();
    ASSERT_EQ(all.size(), 3u);
    const SessionEnd ends[] = {SessionEnd::Cleared, SessionEnd::Limit, SessionEnd::Clean};
    const std::int64_t counts[] = {3, 2, 1};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(all[i].end, ends[i]) << i;
        EXPECT_EQ(all[i].readings, counts[i]) << i;
        EXPECT_TRUE(all[i].ended) << i;
        EXPECT_EQ(all[i].info.port, "/dev/ttyUSB0");
        EXPECT_EQ(all[i].info.source, kProgramSource);
    }
    EXPECT_EQ(records(all[1].id).back().frame, nthFrame(12));
    EXPECT_TRUE(faults.empty());
    EXPECT_GE(writer->durableSync()->syncs(), 1u) << "the clean end is made durable";
    EXPECT_EQ(writer->durableSync()->failures(), 0u);
}

TEST_F(JournalWriterTest, ASyncRoundPutsEveryCommitIntoTheDatabaseFileItself)
{
    auto writer = makeWriter();
    ASSERT_TRUE(writer->start(30).status);
    for (int n = 1; n <= 30; ++n)
        storeFrame(*writer, n, nthFrame(n), now + n);
    writer->durableSync()->syncNow();
    EXPECT_EQ(writer->durableSync()->failures(), 0u);

    // The database file alone, without its write-ahead log, holds them: the
    // round checkpointed (and so synced) everything committed before it.
    const std::filesystem::path copy = m_folder / "file-alone.db";
    std::filesystem::copy_file(journalPath(), copy);
    Journal alone;
    ASSERT_TRUE(alone.open(copy));
    std::vector<SessionSummary> found;
    ASSERT_TRUE(alone.sessions(found));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].readings, 30);
}

TEST_F(JournalWriterTest, ASessionLeftByADeadProgramIsOfferedAndOneStillRecordingIsNot)
{
    auto running = makeWriter("/dev/ttyUSB0");
    ASSERT_TRUE(running->start(30).status);
    for (int n = 1; n <= 5; ++n)
        storeFrame(*running, n, nthFrame(n), now + n);

    auto other = makeWriter("/dev/ttyUSB1");
    ASSERT_TRUE(other->start(30).status);
    EXPECT_TRUE(other->unfinishedSessions().empty()) << "its program still records into it";

    // The first program dies without ending its session; its lock goes with it.
    const std::int64_t left = running->currentSession();
    running.reset();
    const auto offered = other->unfinishedSessions();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].id, left);
    EXPECT_EQ(offered[0].readings, 5);
    EXPECT_EQ(offered[0].end, SessionEnd::Open);
}

TEST_F(JournalWriterTest, AnAdoptedSessionGoesOnFromTheNextNumber)
{
    std::int64_t left = 0;
    {
        auto crashed = makeWriter();
        ASSERT_TRUE(crashed->start(30).status);
        for (int n = 1; n <= 4; ++n)
            storeFrame(*crashed, n, nthFrame(n), now + n);
        left = crashed->currentSession();
    }
    auto writer = makeWriter();
    ASSERT_TRUE(writer->start(30).status);
    std::vector<JournalRecord> back;
    ASSERT_TRUE(writer->loadRecords(left, back));
    ASSERT_EQ(back.size(), 4u);
    ASSERT_TRUE(writer->adopt(left));
    storeFrame(*writer, 5, nthFrame(5), now + 5);
    EXPECT_TRUE(writer->unfinishedSessions().empty());
    writer->endCleanly();

    const auto all = sessions();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].readings, 5);
    EXPECT_EQ(all[0].end, SessionEnd::Clean);
    EXPECT_EQ(records(left).back().number, 5);
}

TEST_F(JournalWriterTest, NotNowKeepsTheSessionMarkedSeenAndStartsANewOne)
{
    std::int64_t left = 0;
    {
        auto crashed = makeWriter();
        ASSERT_TRUE(crashed->start(30).status);
        storeFrame(*crashed, 1, nthFrame(1), now);
        left = crashed->currentSession();
    }
    auto writer = makeWriter();
    ASSERT_TRUE(writer->start(30).status);
    ASSERT_TRUE(writer->markSeen(left));
    EXPECT_TRUE(writer->unfinishedSessions().empty());
    storeFrame(*writer, 1, nthFrame(2), now + 1);
    writer->endCleanly();

    const auto all = sessions();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(all[0].seen);
    EXPECT_EQ(all[0].end, SessionEnd::Open);
    EXPECT_EQ(all[0].readings, 1);
    EXPECT_NE(all[1].id, left);
    EXPECT_EQ(all[1].end, SessionEnd::Clean);
}

TEST_F(JournalWriterTest, AnUnreadableJournalIsMovedAsideWithItsBytesAndANewOneStarts)
{
    std::filesystem::create_directories(journalPath().parent_path());
    const std::string garbage = "PK\x03\x04 not a journal at all " + std::string(5000, 'x');
    {
        std::ofstream file(journalPath(), std::ios::binary);
        file << garbage;
    }
    auto writer = makeWriter();
    const auto started = writer->start(30);
    ASSERT_TRUE(started.status) << started.status.text;
    ASSERT_TRUE(started.movedAside);
    EXPECT_NE(started.movedAside->string().find("journal.db.unreadable-"), std::string::npos);
    std::ifstream moved(*started.movedAside, std::ios::binary);
    const std::string kept{std::istreambuf_iterator<char>(moved), {}};
    EXPECT_EQ(kept, garbage) << "moved, never changed or deleted";

    storeFrame(*writer, 1, nthFrame(1), now);
    writer->endCleanly();
    EXPECT_EQ(sessions().size(), 1u);
    EXPECT_TRUE(faults.empty());
    ASSERT_EQ(moves.size(), 1u) << "said once, as any journal moved aside";
    EXPECT_EQ(moves[0].aside, started.movedAside);
}

// As a new user found it: one page in the middle overwritten, which nothing
// the program writes touches (records go on being added), while the sessions
// on that page cannot be read back.
TEST_F(JournalWriterTest, DamageFoundByTheCheckMovesTheJournalAsideAndTheSessionGoesOnWhole)
{
    writeEndedSessions(3, 400);
    ASSERT_NE(testing::damageLeafPage(journalPath(), "records", 0.5), 0);

    auto writer = makeWriter();
    const auto started = writer->start(30);
    ASSERT_TRUE(started.status) << started.status.text;
    EXPECT_FALSE(started.movedAside) << "no statement of the start reads the damaged page";
    for (int n = 1; n <= 5; ++n)
        storeFrame(*writer, n, nthFrame(100 + n), now + n);
    EXPECT_TRUE(moves.empty()) << "written into the damaged file, as before the check's finding";
    const std::int64_t session = writer->currentSession();

    // The check runs on a thread of its own; the owner's retry() takes its finding.
    ASSERT_TRUE(retryUntil(*writer, [&] { return !moves.empty(); }));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].journal, journalPath());
    ASSERT_TRUE(moves[0].aside);
    EXPECT_NE(moves[0].aside->string().find("journal.db.unreadable-"), std::string::npos);
    EXPECT_EQ(moves[0].carried, 5);
    EXPECT_EQ(moves[0].lost, 0);
    EXPECT_EQ(checkJournalIntegrity(*moves[0].aside).fault, JournalFault::Unreadable)
        << "kept as it was found";
    EXPECT_EQ(movedAsideText(moves[0]),
              "the journal " + journalPath().string() +
                  " could not be read; it was moved aside to " + moves[0].aside->string() +
                  " and a new one started, with the 5 readings of the session being recorded");

    for (int n = 6; n <= 8; ++n)
        storeFrame(*writer, n, nthFrame(100 + n), now + n);
    writer->endCleanly();
    EXPECT_EQ(moves.size(), 1u) << "said once";
    EXPECT_TRUE(faults.empty());

    const auto all = sessions();
    ASSERT_EQ(all.size(), 1u) << "the new journal holds the session being recorded";
    EXPECT_EQ(all[0].id, session) << "under its own number";
    EXPECT_EQ(all[0].end, SessionEnd::Clean);
    const auto back = records(all[0].id);
    ASSERT_EQ(back.size(), 8u) << "every reading once";
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(back[static_cast<std::size_t>(n - 1)].number, n);
        EXPECT_EQ(back[static_cast<std::size_t>(n - 1)].frame, nthFrame(100 + n));
    }
}

TEST_F(JournalWriterTest, DamageAStatementMeetsMovesTheJournalAsideAtOnceWithWhatCanBeRead)
{
    constexpr int kBefore = 600;
    auto writer = makeWriter();
    ASSERT_TRUE(writer->start(30).status);
    for (int n = 1; n <= kBefore; ++n)
        storeFrame(*writer, n, nthFrame(n), now + n);
    const std::int64_t session = writer->currentSession();
    // While it records, the page its next record goes to is damaged.
    ASSERT_NE(testing::damageLeafPage(journalPath(), "records", 1.0), 0);
    storeFrame(*writer, kBefore + 1, nthFrame(kBefore + 1), now + kBefore + 1);
    ASSERT_EQ(moves.size(), 1u) << "found by the insert, at once";
    EXPECT_GT(moves[0].carried, kBefore / 2);
    EXPECT_GT(moves[0].lost, 0) << "the damaged page's readings";
    EXPECT_EQ(moves[0].carried + moves[0].lost, kBefore);
    storeFrame(*writer, kBefore + 2, nthFrame(kBefore + 2), now + kBefore + 2);
    writer->endCleanly();
    EXPECT_TRUE(faults.empty());

    const auto all = sessions();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, session);
    const auto back = records(session);
    ASSERT_EQ(back.size(), static_cast<std::size_t>(moves[0].carried + 2));
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].frame, nthFrame(back[i].number)) << back[i].number;
        if (i > 0) {
            EXPECT_GT(back[i].number, back[i - 1].number) << "in order, none twice";
        }
    }
    EXPECT_EQ(back.back().number, kBefore + 2);
}

TEST_F(JournalWriterTest, AProgramSharingTheJournalFollowsItToTheNewOneWithItsSession)
{
    constexpr int kFirst = 600;
    auto first = makeWriter("/dev/ttyUSB0");
    ASSERT_TRUE(first->start(30).status);
    for (int n = 1; n <= kFirst; ++n)
        storeFrame(*first, n, nthFrame(n), now + n);
    ASSERT_NE(testing::damageLeafPage(journalPath(), "records", 0.3), 0); // the first one's
    // A second program opens the journal there is, and checks it.
    auto second = makeWriter("/dev/ttyUSB1");
    ASSERT_TRUE(second->start(30).status);
    for (int n = 1; n <= 5; ++n)
        storeFrame(*second, n, nthFrame(5000 + n), now + n);

    ASSERT_TRUE(retryUntil(*second, [&] { return !moves.empty(); }));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_TRUE(moves[0].aside);
    EXPECT_EQ(moves[0].carried, 5) << "from memory: written since the check began";
    // Its next reading, a second on: the path names another file now.
    now += JournalWriter::kRetryMs;
    storeFrame(*first, kFirst + 1, nthFrame(kFirst + 1), now);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_FALSE(moves[1].aside) << "moved by another program";
    EXPECT_GT(moves[1].lost, 0) << "the damaged page was the first program's";
    EXPECT_EQ(moves[1].carried + moves[1].lost, kFirst);
    EXPECT_NE(movedAsideText(moves[1]).find("moved away or removed while in use"),
              std::string::npos);
    storeFrame(*second, 6, nthFrame(5006), now);
    first->endCleanly();
    second->endCleanly();

    const auto all = sessions();
    ASSERT_EQ(all.size(), 2u) << "both sessions go on in the new journal";
    EXPECT_EQ(all[0].readings, moves[1].carried + 1);
    EXPECT_EQ(all[1].readings, 6);
    EXPECT_EQ(records(all[1].id).back().frame, nthFrame(5006));
    EXPECT_TRUE(faults.empty());
}

TEST_F(JournalWriterTest, AConnectionLeftOnTheMovedFileNeverTakesTheNewJournalsLogWithIt)
{
    writeEndedSessions(3, 400);
    ASSERT_NE(testing::damageLeafPage(journalPath(), "records", 0.5), 0);
    // A reader of the journal, as a publisher is, open before the move.
    Journal reader;
    ASSERT_TRUE(reader.open(journalPath(), Journal::OpenOptions{false}));
    std::vector<JournalEvent> none;
    ASSERT_TRUE(reader.events(1, none));

    auto writer = makeWriter();
    ASSERT_TRUE(writer->start(30).status);
    storeFrame(*writer, 1, nthFrame(1), now);
    ASSERT_TRUE(retryUntil(*writer, [&] { return !moves.empty(); }));
    for (int n = 2; n <= 4; ++n)
        storeFrame(*writer, n, nthFrame(n), now + n);
    // The moved file's last connection closes: SQLite sees the file moved
    // and leaves the log under the old name alone, which is the new journal's.
    reader.close();
    const auto all = sessions();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].readings, 4);
    writer->endCleanly();
}

TEST_F(JournalWriterTest, DamageMetByTheLookForUnfinishedSessionsMovesTheJournalAsideAtStart)
{
    writeEndedSessions(3, 400);
    ASSERT_NE(testing::damageLeafPage(journalPath(), "records", 0.5), 0);
    auto writer = makeWriter();
    ASSERT_TRUE(writer->start(30).status);
    EXPECT_TRUE(writer->unfinishedSessions().empty());
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].carried, 0);
    storeFrame(*writer, 1, nthFrame(1), now);
    writer->endCleanly();
    const auto all = sessions();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].readings, 1);
    EXPECT_TRUE(faults.empty());
}

TEST_F(JournalWriterTest, ARecordersInterruptedSessionGoesWithAgeAProgramsWaitsToBeAnswered)
{
    constexpr std::int64_t kDay = 24LL * 3600 * 1000;
    SessionLock stillRecording;
    std::map<std::int64_t, std::pair<const char *, bool>> expected; // name, kept
    {
        std::filesystem::create_directories(journalPath().parent_path());
        Journal journal;
        ASSERT_TRUE(journal.open(journalPath()));
        struct Case {
            const char *name;
            const char *source;
            std::int64_t startedDaysAgo;
            std::int64_t lastReadingDaysAgo;
            bool locked;
            bool kept;
        } cases[] = {
            {"recorder killed long ago", kRecorderSource, 40, 39, false, false},
            {"recorder killed, readings until lately", kRecorderSource, 40, 1, false, true},
            {"recorder still recording", kRecorderSource, 40, 35, true, true},
            {"program crashed long ago", kProgramSource, 40, 39, false, true},
        };
        for (const Case &c : cases) {
            std::int64_t id = 0;
            ASSERT_TRUE(journal.beginSession({"/dev/ttyUSB0", false, c.source, "v", {}},
                                             now - c.startedDaysAgo * kDay, id));
            JournalRecord record;
            record.number = 1;
            record.utcMs = now - c.lastReadingDaysAgo * kDay;
            record.frame = nthFrame(1);
            ASSERT_TRUE(journal.appendRecord(id, record));
            if (c.locked) {
                ASSERT_TRUE(stillRecording.take(journalPath(), id));
            }
            expected[id] = {c.name, c.kept};
        }
    }
    auto writer = makeWriter();
    const auto started = writer->start(30);
    ASSERT_TRUE(started.status);
    EXPECT_EQ(started.pruned, 1);
    std::set<std::int64_t> left;
    for (const SessionSummary &s : sessions())
        left.insert(s.id);
    for (const auto &[id, c] : expected)
        EXPECT_EQ(left.count(id) == 1, c.second) << c.first;
}

TEST_F(JournalWriterTest, ACopyInRollbackModeOpensForRecordingAtTheFirstTryWhileAReaderHoldsIt)
{
    writeEndedSessions(1, 20);
    const std::filesystem::path copy = m_folder / "copy.db";
    testing::vacuumInto(journalPath(), copy);

    // Another program reads the copy as the recording starts: in rollback
    // mode its read holds the file until it ends.
    std::promise<void> reading;
    std::thread reader([&copy, &reading] {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(copy, 1000, true));
        ASSERT_TRUE(db.execute("BEGIN"));
        JournalStatus status;
        SqliteStatement count = db.prepare("SELECT count(*) FROM records", status);
        EXPECT_EQ(count.step(), SQLITE_ROW);
        reading.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        count = {};
        EXPECT_TRUE(db.execute("COMMIT"));
    });
    reading.get_future().wait();
    JournalWriter writer(
        copy,
        [] {
            return SessionInfo{"/dev/ttyUSB0", false, kRecorderSource, "0.1.0", {}};
        },
        [this] { return now; });
    writer.setEvents({[this](const JournalStatus &s) { faults.push_back(s); }, {}, {}, {}});
    const JournalWriter::StartResult started = writer.start(30);
    reader.join();
    EXPECT_TRUE(started.status) << started.status.text;
    for (int n = 1; n <= 5; ++n)
        storeFrame(writer, n, nthFrame(n), now + n);
    writer.endCleanly();
    EXPECT_TRUE(faults.empty()) << faults.front().text;
    EXPECT_EQ(writer.backlog(), 0u);
    EXPECT_EQ(testing::journalModeOfFile(copy), 2) << "recorded into in write-ahead-log mode";
    const std::vector<SessionSummary> inCopy = testing::journalSessions(copy);
    ASSERT_EQ(inCopy.size(), 2u);
    EXPECT_EQ(inCopy[1].readings, 5);
}

TEST_F(JournalWriterTest, TheStartSparesTheSessionsAskedForAndCountsThoseItRemoved)
{
    writeEndedSessions(3, 4); // sessions 1 to 3, each ended
    now += 40LL * 24 * 3600 * 1000;
    auto writer = makeWriter();
    const auto started = writer->start(30, {2});
    ASSERT_TRUE(started.status);
    EXPECT_EQ(started.pruned, 2);
    const std::vector<SessionSummary> left = sessions();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, 2);
    // The next session takes a new id, not one of those removed.
    storeFrame(*writer, 1, nthFrame(1), now);
    EXPECT_EQ(writer->currentSession(), 4);
}

TEST_F(JournalWriterTest, AFullDiskIsToldOnceAndEveryRecordIsWrittenWhenThereIsRoomAgain)
{
    auto writer = makeWriter();
    ASSERT_TRUE(writer->start(30).status);
    storeFrame(*writer, 1, nthFrame(1), now);
    std::int64_t pages = 0;
    {
        SqliteDatabase raw;
        ASSERT_TRUE(raw.open(journalPath(), 0));
        JournalStatus status;
        SqliteStatement count = raw.prepare("PRAGMA page_count", status);
        ASSERT_EQ(count.step(), SQLITE_ROW);
        pages = count.integer(0);
    }
    ASSERT_TRUE(writer->journal().limitPages(pages));

    constexpr int kRecords = 400; // far more than the pages left hold
    for (int n = 2; n <= kRecords; ++n) {
        now += 500;
        storeFrame(*writer, n, nthFrame(n), now);
    }
    writer->logCleared(LogClearCause::User);
    storeFrame(*writer, 1, nthFrame(999), now);
    ASSERT_EQ(faults.size(), 1u) << "told once, not per record";
    EXPECT_EQ(faults[0].fault, JournalFault::Full) << faults[0].text;
    EXPECT_TRUE(writer->isFaulted());
    EXPECT_GT(writer->backlog(), 0u);

    // Room again: the next try writes everything kept meanwhile, in order.
    ASSERT_TRUE(writer->journal().limitPages(1 << 30));
    now += JournalWriter::kRetryMs;
    writer->retry();
    EXPECT_EQ(resumed, 1);
    EXPECT_FALSE(writer->isFaulted());
    EXPECT_EQ(writer->backlog(), 0u);
    writer->endCleanly();

    const auto all = sessions();
    ASSERT_EQ(all.size(), 2u);
    const auto first = records(all[0].id);
    ASSERT_EQ(first.size(), static_cast<std::size_t>(kRecords));
    for (int n = 1; n <= kRecords; ++n)
        EXPECT_EQ(first[static_cast<std::size_t>(n - 1)].frame, nthFrame(n)) << n;
    EXPECT_EQ(all[0].end, SessionEnd::Cleared);
    EXPECT_EQ(records(all[1].id).at(0).frame, nthFrame(999));
}

TEST_F(JournalWriterTest, AJournalFolderThatCannotBeMadeIsToldAndTheJournalStartsOnceItCanBe)
{
    // Where the folder should be, a file stands in the way.
    {
        std::ofstream blocker(journalPath().parent_path());
        blocker << "in the way";
    }
    auto writer = makeWriter();
    const auto started = writer->start(30);
    EXPECT_FALSE(started.status);
    ASSERT_EQ(faults.size(), 1u);
    for (int n = 1; n <= 3; ++n)
        storeFrame(*writer, n, nthFrame(n), now + n);
    EXPECT_EQ(faults.size(), 1u);

    std::filesystem::remove(journalPath().parent_path());
    now += JournalWriter::kRetryMs;
    storeFrame(*writer, 4, nthFrame(4), now);
    EXPECT_EQ(resumed, 1);
    writer->endCleanly();
    const auto all = sessions();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].readings, 4);
}

TEST_F(JournalWriterTest, TwoProgramsKeepTheirOwnSessionsAndALockIsNoFault)
{
    auto first = makeWriter("/dev/ttyUSB0");
    auto second = makeWriter("/dev/ttyUSB1", true);
    ASSERT_TRUE(first->start(30).status);
    ASSERT_TRUE(second->start(30).status);
    SqliteDatabase third;
    ASSERT_TRUE(third.open(journalPath(), 0));
    for (int n = 1; n <= 20; ++n) {
        if (n == 7) {
            ASSERT_TRUE(third.execute("BEGIN IMMEDIATE")); // holds the write lock a while
        }
        if (n == 9) {
            ASSERT_TRUE(third.execute("COMMIT"));
        }
        storeFrame(*first, n, nthFrame(n), now + n);
        storeFrame(*second, n, nthFrame(100 + n), now + n);
    }
    EXPECT_TRUE(faults.empty()) << "another program's lock is waited out, not reported";
    first->endCleanly();
    second->endCleanly();
    const auto all = sessions();
    ASSERT_EQ(all.size(), 2u);
    for (const SessionSummary &s : all) {
        EXPECT_EQ(s.readings, 20);
        const auto back = records(s.id);
        const int base = s.info.simulated ? 100 : 0;
        for (int n = 1; n <= 20; ++n)
            EXPECT_EQ(back[static_cast<std::size_t>(n - 1)].frame, nthFrame(base + n));
    }
}

} // namespace
} // namespace ampertrace
