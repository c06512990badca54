// The printed data report: the whole reading log as a paginated table with a
// title, the grid's column names, one row per record (36 to a page) and a
// footer with the page number and the date.
#pragma once

#include "log/reading_log.h"
#include "platform/printer/printer.h"

#include <cstdint>
#include <string_view>

namespace ampertrace
{

inline constexpr std::string_view kDataReportHeading = "Ampertrace Data Report";
inline constexpr std::string_view kPrintDataErrorText = "print data error!";

// Layout, in twips from the top left of the printable area.
namespace data_report
{
inline constexpr std::int32_t kTitleX = 2200;
inline constexpr std::int32_t kTitleY = 400;
inline constexpr std::int32_t kLeftMargin = 1100;
inline constexpr std::int32_t kHeaderLine = 1200;
inline constexpr std::int32_t kRowStep = 400;
inline constexpr std::int32_t kLastRowLimit = 15599; // a row below this ends the page
inline constexpr std::int32_t kFooterY = 16000;
inline constexpr std::int32_t kFooterLeftOfCentre = 2000;
inline constexpr int kRowsPerPage = 36;
} // namespace data_report

// Prints records 1 to recordCount of `log` (at least 1, at most the log's
// capacity) on `printer` and ends the document. `dateText` is the date of
// the footers, in the system's short date format. On any failure the
// document is aborted, so nothing of it is printed, `showError` is given
// "print data error!" and false is returned. The log is only read.
bool PrintDataReport(Printer &printer, const ReadingLog &log, std::int32_t recordCount,
                     std::string_view dateText, const ReportErrorSink &showError);

} // namespace ampertrace
