#include "datalog/print_data_report_default.h"

#include "platform/printer/qt_printer.h"

namespace ampertrace
{

bool PrintDataReportOnDefaultPrinter(const ReadingLog &log, std::int32_t recordCount,
                                     std::string_view dateText, const ReportErrorSink &showError)
{
    const std::unique_ptr<Printer> printer = makeDefaultPrinter();
    return PrintDataReport(*printer, log, recordCount, dateText, showError);
}

} // namespace ampertrace
