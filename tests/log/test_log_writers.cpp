// The text report and the CSV export: their exact bytes, and how writing a
// file replaces the old one or fails without harm.
#include "decoder/decode_frame.h"
#include "decoder/frame_fields.h"
#include "log/log_writers.h"
#include "log/save_path_prompt.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace ampertrace
{
namespace
{

const StampText kStamp{"2024-05-03", "14:07:09"};

struct RecordText {
    double value;
    const char *function;
    const char *data;
    const char *unit;
};

void addRecord(ReadingLog &log, const RecordText &r,
               const std::string &time = "2024-05-03\\14:07:09")
{
    DataRecord &rec = log.record(log.openNextRecord());
    rec.value = r.value;
    rec.function = r.function;
    rec.data = r.data;
    rec.unit = r.unit;
    rec.time = time;
}

using testing::readFile;
using testing::writeFile;

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            result.push_back(text.substr(start) + "<no CR LF>");
            break;
        }
        result.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return result;
}

// ---- Text report layout ----

struct ColumnCase {
    const char *what;
    std::vector<std::string> items;
    std::string line;
};

TEST(ReportColumns, EachItemStartsAtTheNextColumnAfterTheOneBefore)
{
    const std::string blanks(40, ' ');
    auto pad = [&](std::size_t n) { return blanks.substr(0, n); };
    const ColumnCase cases[] = {
        {"a record",
         {"1", "Voltage", "01.500", "V", "t"},
         "1" + pad(13) + "Voltage" + pad(7) + "01.500" + pad(8) + "V" + pad(13) + "t"},
        {"13 characters leave one blank", {"1234567890123", "x"}, "1234567890123 x"},
        {"14 characters push the next item a column on",
         {"12345678901234", "x"},
         "12345678901234" + pad(14) + "x"},
        {"27 and 28 characters",
         {std::string(27, 'a'), "x", std::string(28, 'b'), "y"},
         std::string(27, 'a') + " x" + pad(13) + std::string(28, 'b') + pad(14) + "y"},
        {"an empty item keeps its column", {"1", "", "x"}, "1" + pad(27) + "x"},
        {"an empty first item", {"", "x"}, pad(14) + "x"},
        {"characters, not bytes: 13 characters in 14 bytes",
         {"abcdefghijkΩ1", "x"},
         "abcdefghijkΩ1 x"},
        {"the ohm sign counts once",
         {"1", "Resistance", ".OL", "kΩ", "t"},
         "1" + pad(13) + "Resistance" + pad(4) + ".OL" + pad(11) + "kΩ" + pad(12) + "t"},
    };
    for (const ColumnCase &c : cases) {
        std::string out;
        const std::vector<std::string_view> items(c.items.begin(), c.items.end());
        appendReportLine(out, items);
        EXPECT_EQ(out, c.line + "\r\n") << c.what;
    }
}

TEST(ReportColumns, WidthCountsCodePoints)
{
    EXPECT_EQ(textWidth(""), 0u);
    EXPECT_EQ(textWidth("mV"), 2u);
    EXPECT_EQ(textWidth("MΩ"), 2u);   // 2-byte sequence
    EXPECT_EQ(textWidth("°C"), 2u);   // 2-byte sequence
    EXPECT_EQ(textWidth("24年"), 3u); // 3-byte sequence
}

// ---- File contents ----

TEST(TextReport, OneRecordGivesThreeLines)
{
    ReadingLog log;
    addRecord(log, {1.5, "Voltage", "01.500", "V"});
    const std::string text = textReportContent(log, kDataReportTitle, kStamp);
    EXPECT_EQ(text,
              "Ampertrace Data Report      2024-05-03    14:07:09\r\n"
              "\r\n"
              "1             Voltage       01.500        V             2024-05-03\\14:07:09\r\n");
}

TEST(TextReport, WritesRecordsOldestFirstWithTheirTextsAsStored)
{
    ReadingLog log;
    // Five records of an earlier log, cleared: their contents stay in the
    // table but are not part of the log any more.
    for (int i = 0; i < 5; ++i)
        addRecord(log, {9, "Stale", "9", "X"});
    log.clear();
    addRecord(log, {-1.234, "Voltage", "-01.234", "V"}, "d\\1");
    addRecord(log, {22000, "Resistance", ".OL", "kΩ"}, "d\\2");
    addRecord(log, {0.5, "Duty Cycle", "0.5", "%"}, "d\\3");

    const std::vector<std::string> got = lines(textReportContent(log, kDataLoggerTitle, kStamp));
    const std::vector<std::string> want = {
        "Ampertrace Data Logger      2024-05-03    14:07:09",
        "",
        "1             Voltage       -01.234       V             d\\1",
        "2             Resistance    .OL           kΩ            d\\2",
        "3             Duty Cycle    0.5           %             d\\3",
    };
    EXPECT_EQ(got, want);
}

TEST(BothFiles, SimulatedReadingsSaySoOnTheFirstLineUntilTheLogIsCleared)
{
    ReadingLog log;
    addRecord(log, {1.2345, "Voltage", "1.2345", "V"});
    const std::string realCsv = csvExportContent(log);
    const std::string realReport = textReportContent(log, kDataReportTitle, kStamp);
    log.markSimulated();
    const std::string mark = "\"SIMULATED READINGS from the virtual meter\"\r\n";
    EXPECT_EQ(csvExportContent(log), mark + realCsv);
    EXPECT_EQ(textReportContent(log, kDataReportTitle, kStamp), mark + realReport)
        << "the title line as it was, after the mark";
    log.clear();
    addRecord(log, {1.2345, "Voltage", "1.2345", "V"});
    EXPECT_EQ(csvExportContent(log), realCsv) << "a new log starts unmarked";
}

TEST(CsvExport, MatchesTheWorkedExample)
{
    ReadingLog log;
    addRecord(log, {1.2345, "Voltage", "1.2345", "V"});
    EXPECT_EQ(csvExportContent(log), "\"NO.\",\"FUN\",\"DATA\",\"UNIT\",\"TIME\"\r\n"
                                     "1,\"Voltage\",1.2345,\"V\",\"2024-05-03\\14:07:09\"\r\n");
}

TEST(CsvExport, WritesTheNumericValueNotTheValueTextAndAnOverloadAsShown)
{
    ReadingLog log;
    addRecord(log, {-1.234, "Voltage", "-01.234", "V"}, "a");
    addRecord(log, {22000, "Resistance", ".OL", "kΩ"}, "b");
    const std::vector<std::string> got = lines(csvExportContent(log));
    const std::vector<std::string> want = {
        "\"NO.\",\"FUN\",\"DATA\",\"UNIT\",\"TIME\"", "1,\"Voltage\",-1.234,\"V\",\"a\"",
        "2,\"Resistance\",.OL,\"kΩ\",\"b\"", // not a number at the edge of the range
    };
    EXPECT_EQ(got, want);
}

TEST(CsvExport, NumbersAreShortestWithAtMostFifteenSignificantDigits)
{
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {1.2345, "1.2345"},
        {-1.234, "-1.234"},
        {0.5, "0.5"},
        {-0.001, "-0.001"},
        {22, "22"},
        {50000, "50000"},
        {0, "0"},
        {-0.0, "0"}, // a negative zero reading is no negative number
        {0.1 + 0.2, "0.3"},
        {1e-7, "1e-07"},
        {6e23, "6e+23"},
        {-220.5, "-220.5"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346e+15"},
        {0.123456789012345678, "0.123456789012346"},
        // Meter readings stay plain decimals, also where an exponent would be shorter.
        {100000, "100000"},
        {0.0001, "0.0001"},
        {-0.05, "-0.05"},
        {9999.9, "9999.9"},
        // The decoder's products, written as the meter showed them.
        {99999 * 0.1, "9999.9"},
        {1234 * 0.001, "1.234"},
        {12345 * 0.0001, "1.2345"},
        {-(12345 * 0.0001), "-1.2345"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(csvNumber(c.value), c.text) << c.text;
}

// The exact decimal text of digits x 10^-decimals with its sign, without
// leading or trailing zeros: what the meter's display means.
std::string meterDecimal(std::int32_t digits, int decimals, bool negative)
{
    std::string text = std::to_string(digits);
    if (decimals > 0) {
        if (text.size() <= static_cast<std::size_t>(decimals))
            text.insert(0, static_cast<std::size_t>(decimals) + 1 - text.size(), '0');
        text.insert(text.size() - static_cast<std::size_t>(decimals), 1, '.');
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    if (negative && text != "0")
        text.insert(0, 1, '-');
    return text;
}

TEST(CsvExport, EveryReadingOfEveryRangeIsWrittenAsTheMeterShowedIt)
{
    // Every function and range code, with and without the frequency and duty
    // flags, through display digits across the whole range, with both signs.
    int checked = 0;
    int tidiedUp = 0; // readings whose double is not the nearest to their decimal text
    for (int function = 0; function < 16; ++function) {
        for (int range = 0; range < 16; ++range) {
            for (int flags = 0; flags < 4; ++flags) {
                for (int display = 0; display <= 99999; display += 211) {
                    for (const bool negative : {false, true}) {
                        FrameFields f;
                        f.functionCode = function;
                        f.rangeCode = range;
                        f.frequencyFlag = (flags & 1) != 0;
                        f.dutyFlag = (flags & 2) != 0;
                        f.negativeFlag = negative;
                        for (int i = 4, rest = display; i >= 0; --i, rest /= 10)
                            f.digits[static_cast<std::size_t>(i)] = rest % 10;
                        const Reading r = decodeFrame(encodeFrame(f));
                        // A clamped reading carries the range's full scale instead.
                        const std::string want =
                            r.overRange ? csvNumber(negative ? -r.fullScale : r.fullScale)
                                        : meterDecimal(r.digitValue, r.decimals, negative);
                        const std::string text = csvNumber(r.value);
                        ASSERT_EQ(text, want) << "function " << function << " range " << range
                                              << " digits " << r.digitText;
                        ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
                        tidiedUp += std::strtod(want.c_str(), nullptr) != r.value;
                        ++checked;
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 900000);
    EXPECT_GT(tidiedUp, 0); // the products that used to come out with 17 digits
}

TEST(CsvExport, TheWorkedExampleFromAFrame)
{
    // 1.2345 in the "2.2000V" row, decoded from the frame the meter sends.
    FrameFields f;
    f.functionCode = 11;
    f.rangeCode = 0;
    f.digits = {1, 2, 3, 4, 5};
    const Reading r = decodeFrame(encodeFrame(f));
    ASSERT_EQ(r.rangeText, "2.2000V");
    ReadingLog log;
    DataRecord &rec = log.record(log.openNextRecord());
    rec.value = r.value;
    rec.function = std::string(*r.functionText);
    rec.data = r.valueText;
    rec.unit = std::string(*r.unitText);
    rec.time = "2024-05-03\\14:07:09";
    EXPECT_EQ(csvExportContent(log), "\"NO.\",\"FUN\",\"DATA\",\"UNIT\",\"TIME\"\r\n"
                                     "1,\"Voltage\",1.2345,\"V\",\"2024-05-03\\14:07:09\"\r\n");
}

// A program-wide locale with a decimal comma must not reach the file.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(CsvExport, UsesAFullStopWhateverTheLocale)
{
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    ReadingLog log;
    addRecord(log, {-1234.5, "Voltage", "-1234.5", "mV"}, "t");
    const std::string csv = csvExportContent(log);
    std::locale::global(previous);
    EXPECT_NE(csv.find("1,\"Voltage\",-1234.5,\"mV\",\"t\"\r\n"), std::string::npos) << csv;
}

// ---- Writing files ----

class FileWriteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = testing::makeTempFolder("ampertrace-writers");
        ASSERT_FALSE(dir.empty());
        addRecord(log, {1.2345, "Voltage", "1.2345", "V"});
        addRecord(log, {-0.5, "Voltage", "-0.500", "V"});
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir, ignored);
    }
    std::vector<std::string> folderNames() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
    ReadingLog log;
    FixedStampClock clock{kStamp};
};

TEST_F(FileWriteTest, WritesExactlyTheContentAndLeavesNoTemporaryFile)
{
    const fs::path report = dir / "report.txt";
    const fs::path csv = dir / "log.csv";
    const WriteResult textResult = writeTextReport(log, report, kDataReportTitle, clock);
    const WriteResult csvResult = writeCsvExport(log, csv);
    ASSERT_TRUE(textResult) << textResult.error;
    ASSERT_TRUE(csvResult) << csvResult.error;
    EXPECT_TRUE(textResult.error.empty());
    EXPECT_EQ(readFile(report), textReportContent(log, kDataReportTitle, kStamp));
    EXPECT_EQ(readFile(csv), csvExportContent(log));
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"log.csv", "report.txt"}));
}

TEST_F(FileWriteTest, ReplacesTheWholeOfAnExistingFile)
{
    const fs::path csv = dir / "log.csv";
    writeFile(csv, std::string(100000, 'x'));
    fs::permissions(csv, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(writeCsvExport(log, csv));
    EXPECT_EQ(readFile(csv), csvExportContent(log));
#ifndef _WIN32 // Windows files have no such permission bits
    EXPECT_EQ(fs::status(csv).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "the replaced file keeps its permissions";
#endif
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"log.csv"}));
}

#ifndef _WIN32 // symbolic links need a privilege on Windows
TEST_F(FileWriteTest, WritesThroughASymbolicLink)
{
    fs::create_directory(dir / "real");
    writeFile(dir / "real" / "data.txt", "old");
    fs::create_symlink(fs::path("real") / "data.txt", dir / "link.txt");
    ASSERT_TRUE(writeTextReport(log, dir / "link.txt", kDataLoggerTitle, clock));
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(readFile(dir / "real" / "data.txt"),
              textReportContent(log, kDataLoggerTitle, kStamp));
}

#endif

TEST_F(FileWriteTest, AcceptsAPathWithoutAFolder)
{
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    const WriteResult result = writeCsvExport(log, "plain.csv");
    fs::current_path(previous);
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ(readFile(dir / "plain.csv"), csvExportContent(log));
}

TEST_F(FileWriteTest, AcceptsTheLongestFileName)
{
    const fs::path csv = dir / (std::string(251, 'n') + ".csv"); // 255 characters
    const WriteResult result = writeCsvExport(log, csv);
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ(readFile(csv), csvExportContent(log));
}

// Paths that cannot be written: a failure with a reason naming the path, and
// nothing left behind in the folder.
TEST_F(FileWriteTest, ReportsPathsThatCannotBeWritten)
{
    fs::create_directory(dir / "folder");
    const struct {
        const char *what;
        fs::path path;
    } cases[] = {
        {"missing folder", dir / "missing" / "report.txt"},
        {"a folder", dir / "folder"},
        {"a folder with a slash", dir / "folder" / ""},
#ifndef _WIN32
        {"a device", "/dev/null"},
#endif
        {"empty path", ""},
    };
    for (const auto &c : cases) {
        const WriteResult result = writeCsvExport(log, c.path);
        EXPECT_FALSE(result) << c.what;
        EXPECT_FALSE(result.error.empty()) << c.what;
        EXPECT_NE(result.error.find(c.path.string()), std::string::npos)
            << c.what << ": " << result.error;
    }
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"folder"}));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
#ifndef _WIN32
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
#endif
}

#ifndef _WIN32 // file permissions and resource limits: the Windows cases are in their own file
TEST_F(FileWriteTest, RefusesAWriteProtectedFileLikeADirectWriteWould)
{
    const fs::path report = dir / "locked.txt";
    writeFile(report, "keep me");
    fs::permissions(report, fs::perms::owner_read);
    if (std::FILE *probe = std::fopen(report.c_str(), "r+")) {
        std::fclose(probe);
        GTEST_SKIP() << "running with the right to write any file";
    }
    EXPECT_FALSE(writeTextReport(log, report, kDataReportTitle, clock));
    EXPECT_EQ(readFile(report), "keep me");
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"locked.txt"}));
}

// A write that fails halfway (here: the process may write no more than 1000
// bytes to a file) leaves the old file untouched and no temporary file behind.
TEST_F(FileWriteTest, AFailedWriteLeavesTheOldFileAsItWas)
{
    for (int i = 0; i < 1000; ++i)
        addRecord(log, {1.5, "Voltage", "01.500", "V"});
    const fs::path report = dir / "report.txt";
    writeFile(report, "the previous report");

    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 1000;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const WriteResult textResult = writeTextReport(log, report, kDataReportTitle, clock);
    const WriteResult csvResult = writeCsvExport(log, dir / "new.csv");
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(textResult);
    EXPECT_NE(textResult.error.find("report.txt"), std::string::npos) << textResult.error;
    EXPECT_FALSE(csvResult);
    EXPECT_EQ(readFile(report), "the previous report");
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"report.txt"}));
}

#endif

TEST_F(FileWriteTest, AFullLogWritesAllFiftyThousandRecords)
{
    ReadingLog full;
    for (std::int32_t i = 1; i <= ReadingLog::kCapacity; ++i)
        addRecord(full, {i / 1000.0, "Voltage", "01.500", "V"});
    ASSERT_TRUE(writeTextReport(full, dir / "full.txt", kDataReportTitle, clock));
    ASSERT_TRUE(writeCsvExport(full, dir / "full.csv"));

    const std::vector<std::string> text = lines(readFile(dir / "full.txt"));
    ASSERT_EQ(text.size(), 50002u);
    EXPECT_EQ(text[2].substr(0, 14), "1             ");
    EXPECT_EQ(text.back().substr(0, 14), "50000         ");
    const std::vector<std::string> csv = lines(readFile(dir / "full.csv"));
    ASSERT_EQ(csv.size(), 50001u);
    EXPECT_EQ(csv.back(), "50000,\"Voltage\",50,\"V\",\"2024-05-03\\14:07:09\"");
}

} // namespace
} // namespace ampertrace
