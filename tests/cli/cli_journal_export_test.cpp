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

} // namespace
} // namespace ampertrace
