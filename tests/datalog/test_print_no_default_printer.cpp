// With no default printer known to the system (the suite runs against a
// print server that does not exist), the data report says "print data
// error!" and prints nothing.
#include "datalog/print_data_report_default.h"
#include "platform/printer/qt_printer.h"
#include "tests/support/frame_records.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ampertrace
{
namespace
{

TEST(NoDefaultPrinter, TheReportSaysPrintDataErrorAndPrintsNothing)
{
    ASSERT_NE(std::getenv("CUPS_SERVER"), nullptr) << "the suite must run with its own CUPS_SERVER";
    ASSERT_FALSE(hasDefaultPrinter());

    ReadingLog log;
    testing::fillVoltageLog(log, 3);
    std::vector<std::string> errors;
    EXPECT_FALSE(PrintDataReportOnDefaultPrinter(
        log, 3, "2024-05-03", [&](std::string_view text) { errors.emplace_back(text); }));
    EXPECT_EQ(errors, std::vector<std::string>{"print data error!"});
    EXPECT_EQ(log.recordCount(), 3);
}

TEST(NoDefaultPrinter, EveryOperationRaisesAnError)
{
    const std::unique_ptr<Printer> printer = makeDefaultPrinter();
    EXPECT_THROW(printer->setPaperSize(kPaperA4), PrinterError);
    EXPECT_THROW(printer->setFontName("Arial"), PrinterError);
    EXPECT_THROW((void)printer->width(), PrinterError);
    EXPECT_THROW(printer->print("x"), PrinterError);
    EXPECT_THROW(printer->line(0, 0, 1, 1), PrinterError);
    EXPECT_THROW(printer->setClip(0, 0, 10, 10), PrinterError);
    EXPECT_THROW(printer->newPage(), PrinterError);
    EXPECT_THROW(printer->endDoc(), PrinterError);
    EXPECT_NO_THROW(printer->abortDoc());
}

} // namespace
} // namespace ampertrace
