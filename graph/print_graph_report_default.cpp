#include "graph/print_graph_report_default.h"
#include "platform/printer/qt_printer.h"

namespace ampertrace
{

bool PrintGraphReportOnDefaultPrinter(const GraphReportTexts &texts,
                                      const GraphPointsFill &fillPoints,
                                      const ReportErrorSink &showError)
{
    const std::unique_ptr<Printer> printer = makeDefaultPrinter();
    return PrintGraphReport(*printer, texts, fillPoints, showError);
}

} // namespace ampertrace
