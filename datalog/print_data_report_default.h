// The printed data report on the system's default printer, without a dialog.
#pragma once

#include "datalog/print_data_report.h"

namespace ampertrace
{

// PrintDataReport on the system's default printer; with no default printer
// at all it shows "print data error!" and prints nothing.
bool PrintDataReportOnDefaultPrinter(const ReadingLog &log, std::int32_t recordCount,
                                     std::string_view dateText, const ReportErrorSink &showError);

} // namespace ampertrace
