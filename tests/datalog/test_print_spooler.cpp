// The data report through the real print spooler onto its PDF printer: the
// pages that arrive, ink where the rows are, and a document that fails part
// way never arriving, neither alone nor glued to the next one.
#include "datalog/print_data_report.h"
#include "platform/printer/qt_printer.h"
#include "tests/support/frame_records.h"
#include "tests/support/print_spooler_support.h"

#include <gtest/gtest.h>

namespace ampertrace
{
namespace
{

using DataReportSpooler = testing::SpoolerTest;

TEST_F(DataReportSpooler, ASmallReportArrivesWithItsPagesAndRows)
{
    ReadingLog log;
    testing::fillVoltageLog(log, 37);
    const QString title = testing::uniqueJobTitle();
    std::vector<std::string> errors;
    ASSERT_TRUE(PrintDataReport(*makeDefaultPrinter(title.toStdString()), log, 37, "2024-05-03",
                                [&](std::string_view text) { errors.emplace_back(text); }));
    EXPECT_TRUE(errors.empty());

    const QStringList arrived = collect(title);
    ASSERT_EQ(arrived.size(), 1) << arrived.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(testing::pdfPageCount(arrived[0]), 2);
    EXPECT_TRUE(testing::pdfPageSize(arrived[0]).contains(QStringLiteral("595")));

    // 72 dpi: one pixel is one point, 20 twips.
    const QPointF origin = printableOrigin(QPageLayout::Portrait);
    auto band = [&](std::int32_t xTwips, std::int32_t yTwips, int widthPt) {
        return QRect(int(origin.x() + xTwips / 20.0), int(origin.y() + yTwips / 20.0) + 2, widthPt,
                     8);
    };
    const QImage page1 = testing::pdfPageImage(arrived[0], 1, 72);
    const QImage page2 = testing::pdfPageImage(arrived[0], 2, 72);
    ASSERT_FALSE(page1.isNull());
    ASSERT_FALSE(page2.isNull());
    for (int row = 0; row < 36; ++row)
        EXPECT_TRUE(testing::hasInkIn(page1, band(5100, 1600 + 400 * row, 40)))
            << "row " << row + 1;
    EXPECT_TRUE(testing::hasInkIn(page2, band(1100, 1600, 40)));   // record 37
    EXPECT_FALSE(testing::hasInkIn(page2, band(1100, 2000, 300))); // nothing below it
    EXPECT_TRUE(testing::hasInkIn(page1, band(2200, 400, 200)));   // title
    EXPECT_TRUE(testing::hasInkIn(page2, band(3953, 16000, 100))); // footer
}

TEST_F(DataReportSpooler, AFailedDocumentNeverComesOut)
{
    ReadingLog log;
    testing::fillVoltageLog(log, 80);
    const QString title = testing::uniqueJobTitle();
    {
        const std::unique_ptr<Printer> printer = makeDefaultPrinter(title.toStdString());
        testing::FailingPrinter failing(*printer, testing::FailingPrinter::At::NewPage, 2);
        std::vector<std::string> errors;
        EXPECT_FALSE(PrintDataReport(failing, log, 80, "2024-05-03",
                                     [&](std::string_view text) { errors.emplace_back(text); }));
        EXPECT_EQ(errors, std::vector<std::string>{"print data error!"});

        // The next report on the same printer comes out alone: one page.
        ReadingLog small;
        testing::fillVoltageLog(small, 3);
        EXPECT_TRUE(PrintDataReport(*printer, small, 3, "2024-05-03", {}));
    }
    const QStringList arrived = collect(title);
    ASSERT_EQ(arrived.size(), 1) << arrived.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(testing::pdfPageCount(arrived[0]), 1);
}

} // namespace
} // namespace ampertrace
