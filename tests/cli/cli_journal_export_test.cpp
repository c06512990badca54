// ampertrace-cli journal export of long sessions and of spans: the CSV and
// the JSON lines whole however many readings, through the program's own CSV
// writer; the text report keeps a log's limit; a span by time or by number
// includes both ends.
#include "cli/journal_commands.h"
#include "log/iso_time.h"
#include "log/log_writers.h"
#include "log/stamp_clock.h"
#include "tests/history/history_test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace ampertrace
{
namespace
{

using testing::HistoryFolder;

constexpr std::int64_t kStart = 1774900000000;
constexpr int kLong = ReadingLog::kCapacity + 2500;

struct ExportRun {
    int status = -1;
    std::string out;
    std::string err;
};

ExportRun journalCommand(const std::vector<std::string> &args)
{
    std::ostringstream out;
    std::ostringstream err;
    const FixedStampClock clock({"2026-03-31", "12:00:00"});
    ExportRun run;
    run.status = runJournalCommand(args, out, err, clock);
    run.out = out.str();
    run.err = err.str();
    return run;
}

class JournalExport : public HistoryFolder
{
protected:
    void SetUp() override
    {
        HistoryFolder::SetUp();
        Journal journal;
        ASSERT_TRUE(journal.open(journalPath()));
        testing::SessionMaker maker(journal, kStart);
        for (int i = 0; i < kLong; ++i)
            maker.add(kStart + 500LL * (i + 1),
                      i % 1000 == 7 ? testing::overloadedFrame(FunctionCode::Voltage, 0)
                                    : testing::voltsFrame(0.0001 * (i % 20000)));
        maker.end(kStart + 500LL * (kLong + 2));
        ASSERT_TRUE(maker.ok());
        id = std::to_string(maker.id());
        ASSERT_TRUE(journal.records(maker.id(), records));
    }

    // The CSV export of records [first, last) as the program's writer makes it.
    std::string expectedCsv(std::size_t first, std::size_t last) const
    {
        std::string csv(kCsvHeaderLine);
        for (std::size_t i = first; i < last; ++i) {
            const JournalRecord &r = records[i];
            appendCsvRow(csv, DataRecord{r.number, r.value, r.function, r.time, r.unit, r.data});
        }
        return csv;
    }

    std::string id;
    std::vector<JournalRecord> records;
};

TEST_F(JournalExport, ALongSessionGoesToCsvAndJsonLinesWholeButNotToAReport)
{
    const std::filesystem::path csv = m_folder / "night.csv";
    ExportRun run =
        journalCommand({"export", id, "--csv", csv.string(), "--journal", journalPath().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string written = testing::readFile(csv);
    EXPECT_EQ(written.size(), expectedCsv(0, records.size()).size());
    EXPECT_TRUE(written == expectedCsv(0, records.size())) << "byte for byte";
    EXPECT_NE(written.find(",.OL,"), std::string::npos);

    run = journalCommand({"export", id, "--jsonl", "-", "--journal", journalPath().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), kLong);
    EXPECT_NE(run.out.find("\"number\":" + std::to_string(kLong) + ","), std::string::npos);

    const std::filesystem::path report = m_folder / "night.txt";
    run = journalCommand(
        {"export", id, "--report", report.string(), "--journal", journalPath().string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("more than a log's 50000"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(report));
}

TEST_F(JournalExport, ASpanByTimeOrByNumberIncludesBothEnds)
{
    // #100 to #250, by number and by the times of those readings.
    for (const std::vector<std::string> &span :
         {std::vector<std::string>{"--from", "#100", "--to", "#250"},
          std::vector<std::string>{"--from", isoLocalTime(records[99].utcMs), "--to",
                                   isoLocalTime(records[249].utcMs)}}) {
        std::vector<std::string> args = {"export", id,          "--csv",
                                         "-",      "--journal", journalPath().string()};
        args.insert(args.end(), span.begin(), span.end());
        const ExportRun run = journalCommand(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expectedCsv(99, 250)) << span[1];
    }
    // A span that leaves the log's limit: the report then takes it.
    const std::filesystem::path report = m_folder / "span.txt";
    ExportRun run = journalCommand({"export", id, "--report", report.string(), "--from", "#50001",
                                    "--journal", journalPath().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = testing::readFile(report);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 2500);
    // A span with no reading: said, and no file.
    const std::filesystem::path none = m_folder / "none.csv";
    run = journalCommand({"export", id, "--csv", none.string(), "--from", "2020-01-01T00:00Z",
                          "--to", "2020-01-01T01:00Z", "--journal", journalPath().string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no reading"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(none));
    run = journalCommand({"export", id, "--csv", none.string(), "--from", "soon", "--journal",
                          journalPath().string()});
    EXPECT_EQ(run.status, 2);
}

TEST_F(JournalExport, IsoTimeGivesEachReadingItsOwnTimeToTheMillisecond)
{
    // 40 readings a second: the report's whole seconds give 40 rows one time.
    Journal journal;
    ASSERT_TRUE(journal.open(journalPath()));
    const std::int64_t start = kStart + 86400000;
    testing::SessionMaker fast(journal, start);
    for (int i = 1; i <= 120; ++i)
        fast.add(start + 25 * i, testing::voltsFrame(1.0 + 0.0001 * i));
    fast.end(start + 4000);
    std::vector<JournalRecord> fastRecords;
    ASSERT_TRUE(journal.records(fast.id(), fastRecords));
    const std::string session = std::to_string(fast.id());

    const ExportRun asReport =
        journalCommand({"export", session, "--csv", "-", "--journal", journalPath().string()});
    const ExportRun iso = journalCommand(
        {"export", session, "--csv", "-", "--iso-time", "--journal", journalPath().string()});
    ASSERT_EQ(asReport.status, 0) << asReport.err;
    ASSERT_EQ(iso.status, 0) << iso.err;
    // The report's form stays the default.
    std::string expected(kCsvHeaderLine);
    std::string expectedIso(kCsvHeaderLine);
    std::set<std::string> reportTimes;
    for (const JournalRecord &r : fastRecords) {
        appendCsvRow(expected, DataRecord{r.number, r.value, r.function, r.time, r.unit, r.data});
        appendCsvRow(expectedIso, DataRecord{r.number, r.value, r.function, isoLocalTime(r.utcMs),
                                             r.unit, r.data});
        reportTimes.insert(r.time);
    }
    EXPECT_TRUE(asReport.out == expected);
    EXPECT_LE(reportTimes.size(), 5u) << "whole seconds";
    EXPECT_TRUE(iso.out == expectedIso) << iso.out.substr(0, 300);
    EXPECT_NE(iso.out.find("\"" + isoLocalTime(start + 25) + "\""), std::string::npos);
    EXPECT_NE(iso.out.find("\"" + isoLocalTime(start + 50) + "\""), std::string::npos);

    // The span and the ISO times together.
    const ExportRun span =
        journalCommand({"export", session, "--csv", "-", "--iso-time", "--from", "#10", "--to",
                        "#12", "--journal", journalPath().string()});
    ASSERT_EQ(span.status, 0) << span.err;
    EXPECT_EQ(std::count(span.out.begin(), span.out.end(), '\n'), 4);

    // Only the CSV takes it.
    for (const char *format : {"--report", "--jsonl"}) {
        const ExportRun refused = journalCommand(
            {"export", session, format, "-", "--iso-time", "--journal", journalPath().string()});
        EXPECT_EQ(refused.status, 2) << format;
        EXPECT_NE(refused.err.find("--iso-time goes with --csv"), std::string::npos) << refused.err;
        EXPECT_TRUE(refused.out.empty());
    }
}

} // namespace
} // namespace ampertrace
