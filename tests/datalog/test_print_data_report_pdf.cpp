// The data report written by the printer layer straight to a PDF file keeps
// its text: title, header, rows and footers read back with pdftotext.
#include "datalog/print_data_report.h"
#include "platform/printer/qt_printer.h"
#include "tests/support/frame_records.h"
#include "tests/support/pdf_tools.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ampertrace
{
namespace
{

TEST(DataReportPdf, TitleHeaderRowsAndFootersOnEveryPage)
{
    if (!testing::havePopplerTools())
        GTEST_SKIP() << "pdfinfo, pdftotext and pdftoppm (poppler-utils) are not installed";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("report.pdf"));

    ReadingLog log;
    testing::fillVoltageLog(log, 36);
    testing::appendFrameRecord(log, testing::overloadFrame(), "2024-05-03\\14:07:46");
    const auto printer = makePdfFilePrinter(file.toStdString());
    std::vector<std::string> errors;
    ASSERT_TRUE(PrintDataReport(*printer, log, 37, "2024-05-03",
                                [&](std::string_view text) { errors.emplace_back(text); }));
    EXPECT_TRUE(errors.empty());

    EXPECT_EQ(testing::pdfPageCount(file), 2);
    EXPECT_TRUE(testing::pdfPageSize(file).contains(QStringLiteral("(A4)")));
    const QStringList pages = testing::pdfText(file).split(QLatin1Char('\f'));
    ASSERT_GE(pages.size(), 2);
    const QRegularExpression header(QStringLiteral("NO\\.\\s+FUN\\s+DATA\\s+UNIT\\s+TIME"));
    for (int page = 1; page <= 2; ++page) {
        const QString &text = pages[page - 1];
        SCOPED_TRACE("page " + std::to_string(page));
        EXPECT_TRUE(text.contains(QStringLiteral("Ampertrace Data Report")));
        EXPECT_TRUE(header.match(text).hasMatch());
        const QRegularExpression footer(QStringLiteral("Page %1\\s+\\(2024-05-03\\)").arg(page));
        EXPECT_TRUE(footer.match(text).hasMatch()) << text.toStdString();
    }
    for (std::int32_t i = 1; i <= 37; ++i) {
        const DataRecord &r = log.record(i);
        const QRegularExpression row(
            QStringLiteral("(^|\\n)\\s*%1\\s+%2\\s+%3\\s+%4\\s+%5")
                .arg(i)
                .arg(QRegularExpression::escape(QString::fromStdString(r.function)),
                     QRegularExpression::escape(QString::fromStdString(r.data)),
                     QRegularExpression::escape(QString::fromStdString(r.unit)),
                     QRegularExpression::escape(QString::fromStdString(r.time))));
        EXPECT_TRUE(row.match(pages[i <= 36 ? 0 : 1]).hasMatch()) << "record " << i;
    }
    EXPECT_TRUE(pages[1].contains(QStringLiteral(".OL")));
}

} // namespace
} // namespace ampertrace
