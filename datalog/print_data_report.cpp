#include "datalog/print_data_report.h"

#include <algorithm>
#include <array>
#include <string>

namespace ampertrace
{

namespace
{

using namespace data_report;

struct Column {
    std::int32_t step; // from the column before; the first from the left margin
    std::string_view heading;
};

constexpr std::array<Column, 5> kColumns{{
    {0, "NO."},
    {1000, "FUN"},
    {3000, "DATA"},
    {1500, "UNIT"},
    {1000, "TIME"},
}};

// Title and header row of a new page; returns the y the rows count on from.
std::int32_t startPage(Printer &printer)
{
    printer.setPaperSize(kPaperA4);
    printer.setOrientation(kOrientationPortrait);
    setReportFont(printer, 24);
    printer.setFontBold(true);
    printAt(printer, kTitleX, kTitleY, kDataReportHeading);
    // The header keeps the title's face and bold; only the size changes.
    printer.setFontSize(15);
    std::int32_t x = kLeftMargin;
    for (const Column &column : kColumns) {
        x += column.step;
        printAt(printer, x, kHeaderLine, column.heading);
    }
    return kHeaderLine;
}

void printFooter(Printer &printer, int page, std::string_view dateText)
{
    printer.setCurrentX(printer.width() / 2 - kFooterLeftOfCentre);
    printer.setCurrentY(kFooterY);
    std::string footer = "Page " + std::to_string(page) + "   (";
    footer += dateText;
    footer += ')';
    printer.print(footer);
}

void printRecord(Printer &printer, const DataRecord &record, std::int32_t y)
{
    printer.setCurrentX(kLeftMargin);
    printer.setCurrentY(y);
    setReportFont(printer, 12);
    printer.setFontBold(false);

    std::int32_t x = kLeftMargin;
    printAt(printer, x, y, record.number);
    const std::string_view texts[] = {record.function, record.data, record.unit, record.time};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        x += kColumns[i + 1].step;
        printAt(printer, x, y, texts[i]);
    }
}

void printReport(Printer &printer, const ReadingLog &log, std::int32_t recordCount,
                 std::string_view dateText)
{
    int page = 1;
    std::int32_t y = startPage(printer);
    for (std::int32_t i = 1; i <= recordCount; ++i) {
        y += kRowStep;
        printRecord(printer, log.record(i), y);
        // The break follows a full page's last row even when no record is left.
        if (y > kLastRowLimit) {
            printFooter(printer, page, dateText);
            printer.newPage();
            ++page;
            y = startPage(printer);
        }
    }
    printFooter(printer, page, dateText);
    printer.endDoc();
}

} // namespace

bool PrintDataReport(Printer &printer, const ReadingLog &log, std::int32_t recordCount,
                     std::string_view dateText, const ReportErrorSink &showError)
{
    return runReport(printer, kPrintDataErrorText, showError, [&] {
        printReport(printer, log, std::clamp(recordCount, 0, ReadingLog::kCapacity), dateText);
    });
}

} // namespace ampertrace
