// The printed data report's layout on the recording printer: the exact order
// of operations, rows and page breaks, fonts, footers and failures.
#include "datalog/print_data_report.h"
#include "platform/printer/recording_printer.h"
#include "tests/support/frame_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace ampertrace
{
namespace
{

using testing::appendFrameRecord;
using testing::fillVoltageLog;

const std::string kDate = "2024-05-03";

struct ReportRun {
    RecordingPrinter printer;
    std::vector<std::string> errors;
    bool printed = false;

    void print(const ReadingLog &log, std::int32_t count)
    {
        printed = PrintDataReport(printer, log, count, kDate,
                                  [this](std::string_view text) { errors.emplace_back(text); });
    }
};

TEST(DataReportLayout, OneRecordInTheExactOrderOfOperations)
{
    ReadingLog log;
    appendFrameRecord(log, testing::voltageFrame(12345), "2024-05-03\\14:07:09");
    ReportRun run;
    run.print(log, 1);
    ASSERT_TRUE(run.printed);

    const std::vector<std::string> startPage = {
        "PaperSize 9",          "Orientation 1",
        "FontName \"Courier\"", "FontSize 1",
        "FontName \"Arial\"",   "FontSize 24",
        "FontBold 1",           "CurrentX 2200",
        "CurrentY 400",         "Print \"Ampertrace Data Report\"",
        "FontSize 15",          "CurrentX 1100",
        "CurrentY 1200",        "Print \"NO.\"",
        "CurrentX 2100",        "CurrentY 1200",
        "Print \"FUN\"",        "CurrentX 5100",
        "CurrentY 1200",        "Print \"DATA\"",
        "CurrentX 6600",        "CurrentY 1200",
        "Print \"UNIT\"",       "CurrentX 7600",
        "CurrentY 1200",        "Print \"TIME\"",
    };
    std::vector<std::string> want = startPage;
    const std::vector<std::string> row = {
        "CurrentX 1100",
        "CurrentY 1600",
        "FontName \"Courier\"",
        "FontSize 1",
        "FontName \"Arial\"",
        "FontSize 12",
        "FontBold 0",
        "CurrentX 1100",
        "CurrentY 1600",
        "PrintNumber \" 1\"",
        "CurrentX 2100",
        "CurrentY 1600",
        "Print \"Voltage\"",
        "CurrentX 5100",
        "CurrentY 1600",
        "Print \"1.2345\"",
        "CurrentX 6600",
        "CurrentY 1600",
        "Print \"V\"",
        "CurrentX 7600",
        "CurrentY 1600",
        "Print \"2024-05-03\\14:07:09\"",
        // Footer: half the A4 width (11906 twips) less 2000.
        "CurrentX 3953",
        "CurrentY 16000",
        "Print \"Page 1   (2024-05-03)\"",
        "EndDoc",
    };
    want.insert(want.end(), row.begin(), row.end());
    EXPECT_EQ(run.printer.describedOperations(), want);
    EXPECT_TRUE(run.errors.empty());
}

struct PageBreakCase {
    std::int32_t records;
    std::vector<int> rowsPerPage;
};

class DataReportPages : public ::testing::TestWithParam<PageBreakCase>
{
};

TEST_P(DataReportPages, ThirtySixRowsAPageAndABreakAfterAFullPage)
{
    const PageBreakCase &c = GetParam();
    ReadingLog log;
    fillVoltageLog(log, c.records);
    ReportRun run;
    run.print(log, c.records);
    ASSERT_TRUE(run.printed);
    const int pages = static_cast<int>(c.rowsPerPage.size());
    EXPECT_EQ(run.printer.pageCount(), pages);
    EXPECT_EQ(run.printer.endedDocuments(), 1);

    std::map<int, std::vector<const PrintedText *>> numbers, titles, footers, headers;
    for (const PrintedText &t : run.printer.texts()) {
        if (t.y == 16000)
            footers[t.page].push_back(&t);
        else if (t.y == 400)
            titles[t.page].push_back(&t);
        else if (t.y == 1200)
            headers[t.page].push_back(&t);
        else if (t.x == 1100)
            numbers[t.page].push_back(&t);
    }
    std::int32_t expectedNumber = 1;
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        ASSERT_EQ(titles[page].size(), 1u);
        EXPECT_EQ(titles[page][0]->text, "Ampertrace Data Report");
        EXPECT_EQ(headers[page].size(), 5u);
        ASSERT_EQ(footers[page].size(), 1u);
        EXPECT_EQ(footers[page][0]->text, "Page " + std::to_string(page) + "   (2024-05-03)");
        EXPECT_EQ(footers[page][0]->x, 3953);
        const auto &rows = numbers[page];
        ASSERT_EQ(static_cast<int>(rows.size()), c.rowsPerPage[static_cast<std::size_t>(page - 1)]);
        for (std::size_t n = 0; n < rows.size(); ++n) {
            EXPECT_EQ(rows[n]->y, 1600 + 400 * static_cast<std::int32_t>(n));
            EXPECT_EQ(rows[n]->text, numericForm(expectedNumber++));
        }
    }
    EXPECT_EQ(expectedNumber, c.records + 1);
    // The one NewPage between each two pages, each after the page's footer.
    const auto &ops = run.printer.operations();
    EXPECT_EQ(
        std::count_if(ops.begin(), ops.end(),
                      [](const PrinterOp &op) { return op.kind == PrinterOp::Kind::NewPage; }),
        pages - 1);
}

INSTANTIATE_TEST_SUITE_P(Breaks, DataReportPages,
                         ::testing::Values(PageBreakCase{1, {1}}, PageBreakCase{35, {35}},
                                           PageBreakCase{36, {36, 0}}, PageBreakCase{37, {36, 1}},
                                           PageBreakCase{72, {36, 36, 0}}),
                         [](const auto &testCase) {
                             return std::to_string(testCase.param.records) + "_records";
                         });

TEST(DataReportLayout, RowsCarryTheRecordFieldsInTheirColumnsAndFonts)
{
    ReadingLog log;
    appendFrameRecord(log, testing::voltageFrame(1500, 1, true), "d\\1");
    appendFrameRecord(log, testing::overloadFrame(), "d\\2");
    ReportRun run;
    run.print(log, 2);
    ASSERT_TRUE(run.printed);

    std::vector<std::string> secondRow;
    for (const PrintedText &t : run.printer.texts()) {
        if (t.y == 2000) {
            secondRow.push_back(std::to_string(t.x) + " " + t.text);
            EXPECT_EQ(t.face, "Arial");
            EXPECT_EQ(t.size, 12);
            EXPECT_FALSE(t.bold);
        }
        if (t.y == 400 || t.y == 1200) {
            EXPECT_EQ(t.face, "Arial");
            EXPECT_EQ(t.size, t.y == 400 ? 24 : 15);
            EXPECT_TRUE(t.bold); // the header keeps the title's bold
        }
        if (t.y == 16000) {
            EXPECT_EQ(t.size, 12);
            EXPECT_FALSE(t.bold);
        }
    }
    const Reading overload = decodeFrame(testing::overloadFrame());
    EXPECT_EQ(secondRow, (std::vector<std::string>{
                             "1100  2", "2100 " + std::string(*overload.functionText), "5100 .OL",
                             "6600 " + std::string(*overload.unitText), "7600 d\\2"}));
    const auto first =
        std::find_if(run.printer.texts().begin(), run.printer.texts().end(),
                     [](const PrintedText &t) { return t.y == 1600 && t.x == 5100; });
    ASSERT_NE(first, run.printer.texts().end());
    EXPECT_EQ(first->text, "-01.500");
}

struct FailureCase {
    const char *what;
    PrinterOp::Kind kind;
    int occurrence;
};

class DataReportFailure : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(DataReportFailure, StopsAbortsTheDocumentAndSaysSo)
{
    const FailureCase &c = GetParam();
    ReadingLog log;
    fillVoltageLog(log, 40);
    const std::int32_t countBefore = log.recordCount();
    ReportRun run;
    run.printer.failOn(c.kind, c.occurrence);
    run.print(log, 40);

    EXPECT_FALSE(run.printed);
    EXPECT_EQ(run.errors, std::vector<std::string>{"print data error!"});
    const auto &ops = run.printer.operations();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back().kind, PrinterOp::Kind::AbortDoc); // nothing follows the failure
    EXPECT_EQ(run.printer.endedDocuments(), 0);
    EXPECT_FALSE(run.printer.documentOpen());
    EXPECT_EQ(log.recordCount(), countBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Points, DataReportFailure,
    ::testing::Values(FailureCase{"paper_size_refused", PrinterOp::Kind::PaperSize, 1},
                      FailureCase{"orientation_refused_on_page_2", PrinterOp::Kind::Orientation, 2},
                      FailureCase{"a_row_text", PrinterOp::Kind::PrintText, 30},
                      FailureCase{"a_number", PrinterOp::Kind::PrintNumber, 37},
                      FailureCase{"new_page", PrinterOp::Kind::NewPage, 1},
                      FailureCase{"end_doc", PrinterOp::Kind::EndDoc, 1}),
    [](const auto &testCase) { return std::string(testCase.param.what); });

} // namespace
} // namespace ampertrace
