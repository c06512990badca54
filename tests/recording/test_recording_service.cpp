// The recording service on its own: a journal that cannot be written is told
// once, what waits for it is tried again each second without new readings,
// what its full waiting list cannot take is told instead of counted
// silently, and once it can be written everything that waited is in it.
#include "decoder/decode_frame.h"
#include "journal/journal.h"
#include "log/record_maker.h"
#include "recording/recording_service.h"
#include "tests/support/event_wait.h"
#include "tests/support/frame_records.h"
#include "tests/support/journal_contents.h"

#include <QTemporaryDir>

#include <fstream>

#include <gtest/gtest.h>

namespace ampertrace
{
namespace
{

using Kind = RecordingNotice::Kind;

class RecordingServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    RecordingService::Config config(std::size_t backlog = JournalWriter::kMaxBacklog) const
    {
        RecordingService::Config config;
        config.journalPath = m_dir.filePath("journal.db").toStdString();
        config.source = kRecorderSource;
        config.version = "test";
        config.journalBacklog = backlog;
        config.port = [] { return std::string("/dev/ttyUSB0"); };
        config.simulated = [] { return false; };
        return config;
    }

    // `count` readings from real frames through a record maker into `service`.
    void feed(RecordMaker &maker, int count)
    {
        for (int i = 0; i < count; ++i) {
            const MeterFrame frame = testing::voltageFrame(1000 + m_fed++ * 7);
            maker.make(decodeFrame(frame), frame);
        }
    }

    std::vector<Kind> kinds() const
    {
        std::vector<Kind> out;
        for (const RecordingNotice &notice : m_told)
            out.push_back(notice.kind);
        return out;
    }

    QTemporaryDir m_dir;
    FixedStampClock m_clock{StampText{"2024-05-03", "14:07:09"}};
    std::vector<RecordingNotice> m_told;
    int m_fed = 0;
};

TEST_F(RecordingServiceTest, AStoppedJournalIsToldOnceCatchesUpAndTellsWhatItCouldNotTake)
{
    RecordingService service(config(5), [&](const RecordingNotice &n) { m_told.push_back(n); });
    RecordMaker maker(m_clock);
    maker.addListener(service);
    service.startJournal();
    ASSERT_NE(service.journal(), nullptr);
    feed(maker, 3);

    // A full disk: the file may not grow now. The pages it has take some
    // more records; then it stops.
    ASSERT_TRUE(service.journal()->journal().limitPages(1));
    while (m_told.empty() && m_fed < 5000)
        feed(maker, 1);
    ASSERT_EQ(kinds(), std::vector<Kind>{Kind::JournalStopped});
    EXPECT_NE(m_told[0].text.find("cannot be written"), std::string::npos) << m_told[0].text;
    const int journaled = m_fed - 1;
    feed(maker, 20);
    ASSERT_EQ(kinds(), (std::vector<Kind>{Kind::JournalStopped, Kind::JournalDropping}))
        << "told once each";
    EXPECT_NE(m_told[1].text.find("(5)"), std::string::npos) << m_told[1].text;
    EXPECT_EQ(service.journal()->backlog(), 5u);

    // Room again: what waited is written by the retry alone, no reading needed.
    ASSERT_TRUE(service.journal()->journal().limitPages(1 << 30));
    ASSERT_TRUE(testing::waitUntil([&] { return service.journal()->backlog() == 0; }, 3000));
    EXPECT_EQ(kinds().back(), Kind::JournalResumed);
    const RecordingService::EndSummary end =
        service.finish(SessionEnd::Clean, std::chrono::milliseconds(0));
    EXPECT_EQ(end.readings, m_fed);
    EXPECT_EQ(end.lost, m_fed - journaled - 5) << "the ones the full waiting list could not take";

    const auto sessions = testing::journalSessions(m_dir.filePath("journal.db").toStdString());
    ASSERT_EQ(sessions.size(), 1u);
    const auto records =
        testing::journalRecords(m_dir.filePath("journal.db").toStdString(), sessions[0].id);
    ASSERT_EQ(records.size(), static_cast<std::size_t>(journaled + 5));
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(records[i].number, static_cast<std::int32_t>(i + 1)) << "in order";
}

TEST_F(RecordingServiceTest, AJournalThatCannotBeMadeIsToldAndTheEndCountsWhatItLacks)
{
    RecordingService::Config noPlace = config();
    // A folder that is a file: no journal can be made there, for root neither.
    const std::string blocker = m_dir.filePath("file").toStdString();
    std::ofstream(blocker) << "x";
    noPlace.journalPath = blocker + "/journal.db";
    RecordingService service(noPlace, [&](const RecordingNotice &n) { m_told.push_back(n); });
    RecordMaker maker(m_clock);
    maker.addListener(service);
    service.startJournal();
    feed(maker, 4);
    ASSERT_EQ(kinds(), std::vector<Kind>{Kind::JournalStopped});
    const RecordingService::EndSummary end =
        service.finish(SessionEnd::Clean, std::chrono::milliseconds(0));
    EXPECT_EQ(end.readings, 4);
    EXPECT_EQ(end.lost, 4);
}

} // namespace
} // namespace ampertrace
