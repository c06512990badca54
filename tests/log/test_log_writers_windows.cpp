// The writers where Windows differs: text mode, renaming over an existing
// file, paths outside ASCII, the ANSI code page, files other programs hold.
#include "decoder/decode_frame.h"
#include "decoder/frame_fields.h"
#include "log/log_writers.h"
#include "log/save_path_prompt.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace ampertrace
{
namespace
{

const StampText kStamp{"2024-05-03", "14:07:09"};

using testing::readFile;
using testing::writeFile;

// A record as the recording pipeline stores a decoded frame.
void addDecoded(ReadingLog &log, const FrameFields &fields)
{
    const Reading reading = decodeFrame(encodeFrame(fields));
    DataRecord &record = log.record(log.openNextRecord());
    record.value = reading.value;
    record.function = std::string(reading.gridFunctionText.value_or(""));
    record.data = reading.valueText;
    record.unit = std::string(reading.unitText.value_or(""));
    record.time = "2024-05-03\\14:07:09";
}

FrameFields frameOf(int functionCode, int rangeCode, std::array<int, 5> digits)
{
    FrameFields f;
    f.functionCode = functionCode;
    f.rangeCode = rangeCode;
    f.digits = digits;
    return f;
}

// Voltage and resistance (kilo-ohms): the only non-ASCII text is the ohm sign.
void addSampleRecords(ReadingLog &log)
{
    addDecoded(log, frameOf(11, 1, {1, 2, 3, 4, 5}));
    addDecoded(log, frameOf(3, 1, {0, 4, 7, 1, 1}));
}

class WindowsWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = testing::makeTempFolder("ampertrace-writers");
        ASSERT_FALSE(dir.empty());
        addSampleRecords(log);
    }
    void TearDown() override
    {
        for (const auto &entry : fs::recursive_directory_iterator(dir))
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::vector<std::wstring> folderNames() const
    {
        std::vector<std::wstring> names;
        for (const auto &entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().wstring());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
    ReadingLog log;
    FixedStampClock clock{kStamp};
};

// Every line ends in exactly one CR LF, although the C runtime's text mode
// (which this platform really has) would make each of them CR CR LF.
TEST_F(WindowsWriterTest, EveryLineEndsInOneCarriageReturnAndLineFeed)
{
    const fs::path probe = dir / "text-mode.txt";
    if (std::FILE *file = _wfopen(probe.c_str(), L"w")) {
        std::fputs("line\r\n", file);
        std::fclose(file);
    }
    ASSERT_EQ(readFile(probe), "line\r\r\n") << "this runtime's text mode is not Windows'";
    fs::remove(probe);

    ASSERT_TRUE(writeTextReport(log, dir / "report.txt", kDataReportTitle, clock));
    ASSERT_TRUE(writeCsvExport(log, dir / "log.csv"));
    for (const auto &[name, lines] : {std::pair{"report.txt", 4}, std::pair{"log.csv", 3}}) {
        const std::string bytes = readFile(dir / name);
        EXPECT_EQ(bytes.find("\r\r"), std::string::npos) << name;
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), lines) << name;
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\r'), lines) << name;
        for (std::size_t at = bytes.find('\n'); at != std::string::npos;
             at = bytes.find('\n', at + 1))
            EXPECT_EQ(bytes[at - 1], '\r') << name << " at " << at;
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << name;
    }
}

// A plain rename refuses an existing target here; the writer still replaces it.
TEST_F(WindowsWriterTest, ReplacesAnExistingFile)
{
    const fs::path csv = dir / "log.csv";
    writeFile(csv, std::string(100000, 'x'));
    writeFile(dir / "other.tmp", "other");
    EXPECT_NE(_wrename((dir / "other.tmp").c_str(), csv.c_str()), 0)
        << "a plain rename over an existing file succeeded on this platform";
    fs::remove(dir / "other.tmp");

    for (int round = 0; round < 2; ++round) {
        const WriteResult result = writeCsvExport(log, csv);
        ASSERT_TRUE(result) << result.error;
        EXPECT_EQ(readFile(csv), toSystemCodePage(csvExportContent(log)));
        EXPECT_EQ(folderNames(), std::vector<std::wstring>{L"log.csv"});
    }
    // A file that does not exist yet is created the same way.
    ASSERT_TRUE(writeTextReport(log, dir / "new.txt", kDataReportTitle, clock));
    EXPECT_EQ(readFile(dir / "new.txt"),
              toSystemCodePage(textReportContent(log, kDataReportTitle, kStamp)));
}

// A read-only file, and one another program holds open without sharing, are
// refused as a direct write would refuse them, and stay as they were.
TEST_F(WindowsWriterTest, RefusesFilesThatMayNotBeWritten)
{
    const fs::path locked = dir / "read-only.txt";
    writeFile(locked, "keep me");
    ASSERT_TRUE(SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY));
    WriteResult result = writeTextReport(log, locked, kDataReportTitle, clock);
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find("read-only.txt"), std::string::npos) << result.error;
    EXPECT_EQ(readFile(locked), "keep me");

    const fs::path held = dir / "held.csv";
    writeFile(held, "held");
    HANDLE holder = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    result = writeCsvExport(log, held);
    CloseHandle(holder);
    EXPECT_FALSE(result);
    EXPECT_EQ(readFile(held), "held");

    fs::create_directory(dir / "folder");
    result = writeCsvExport(log, dir / "folder");
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find("folder"), std::string::npos) << result.error;
    EXPECT_FALSE(writeCsvExport(log, dir / "missing" / "log.csv"));

    EXPECT_EQ(folderNames(), (std::vector<std::wstring>{L"folder", L"held.csv", L"read-only.txt"}));
}

// The save dialog gives UTF-8; the file gets exactly the name the user chose.
TEST_F(WindowsWriterTest, WritesToAPathOutsideAscii)
{
    const std::string folderName =
        "Messdaten \xCE\xA9 \xC2\xB5 \xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC";
    const std::string fileName = "Bericht \xC3\xA4\xC3\xB6\xC3\xBC \xCE\xA9.csv";
    const fs::path folder = dir / pathFromUtf8(folderName);
    ASSERT_TRUE(fs::create_directory(folder));
    const fs::path csv = folder / pathFromUtf8(fileName);
    EXPECT_EQ(csv.filename().wstring(), L"Bericht \u00E4\u00F6\u00FC \u03A9.csv");

    for (int round = 0; round < 2; ++round) { // created, then replaced
        const WriteResult result = writeCsvExport(log, csv);
        ASSERT_TRUE(result) << result.error;
    }
    EXPECT_EQ(readFile(csv), toSystemCodePage(csvExportContent(log)));
    std::vector<std::wstring> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().wstring());
    EXPECT_EQ(names, std::vector<std::wstring>{L"Bericht \u00E4\u00F6\u00FC \u03A9.csv"});

    // A failure names the path in UTF-8 as it was given.
    const WriteResult failed = writeCsvExport(log, folder / pathFromUtf8("missing") / "x.csv");
    EXPECT_FALSE(failed);
    EXPECT_NE(failed.error.find(folderName), std::string::npos) << failed.error;
}

struct CodePageCase {
    unsigned codePage;
    std::string utf8;
    std::string bytes;
};

// The ohm sign where the code page has it, "?" where it does not (no
// look-alike letter); plain ASCII is unchanged everywhere.
TEST(AnsiCodePage, ConvertsTheUnitTexts)
{
    const CodePageCase cases[] = {
        {1253, "k\xCE\xA9", "k\xD9"}, // Greek: the ohm sign is 0xD9
        {1253, "M\xCE\xA9", "M\xD9"},
        {932, "k\xCE\xA9", "k\x83\xB6"}, // Japanese: two bytes
        {1252, "k\xCE\xA9", "k?"},       // Western European: no ohm sign
        {1251, "k\xCE\xA9", "k?"},       // Cyrillic: none either
        {1252,
         "\xC2\xB5"
         "F",
         "\xB5"
         "F"}, // the micro sign is in 1252
        {1252, "2024-05-03\\14:07:09", "2024-05-03\\14:07:09"},
        {1253, "", ""},
    };
    for (const CodePageCase &c : cases)
        EXPECT_EQ(toCodePage(c.utf8, c.codePage), c.bytes) << c.codePage << " " << c.utf8;
}

// Both files in the ANSI code page the system runs with. scripts/test-windows
// runs this once in a Greek and once in a Western European code page.
TEST_F(WindowsWriterTest, FilesAreInTheSystemsAnsiCodePage)
{
    if (const char *expected = std::getenv("AMPERTRACE_EXPECT_ACP")) {
        ASSERT_EQ(GetACP(), static_cast<UINT>(std::strtoul(expected, nullptr, 10)))
            << "Wine did not take the code page from the locale";
    }
    ASSERT_EQ(log.record(2).unit, "k\xCE\xA9");

    ASSERT_TRUE(writeTextReport(log, dir / "report.txt", kDataReportTitle, clock));
    ASSERT_TRUE(writeCsvExport(log, dir / "log.csv"));
    const std::string report = readFile(dir / "report.txt");
    const std::string csv = readFile(dir / "log.csv");
    EXPECT_EQ(report, toCodePage(textReportContent(log, kDataReportTitle, kStamp), GetACP()));
    EXPECT_EQ(csv, toCodePage(csvExportContent(log), GetACP()));

    const std::string ohm = GetACP() == 1253 ? "\xD9" : GetACP() == 932 ? "\x83\xB6" : "?";
    EXPECT_NE(csv.find(",\"k" + ohm + "\","), std::string::npos) << csv;
    // One byte for one character in a single-byte code page: the columns stay in place.
    if (GetACP() != 932) {
        const std::size_t line = report.find("\r\n2 ") + 2;
        EXPECT_EQ(report.substr(line + 42, 14), "k" + ohm + std::string(12, ' ')) << report;
    }
}

} // namespace
} // namespace ampertrace
