// The printed graph report on the system's default printer, without a dialog.
#pragma once

#include "graph/print_graph_report.h"

namespace ampertrace
{

// PrintGraphReport on the system's default printer; with no default printer
// at all it shows "printer error!" and prints nothing.
bool PrintGraphReportOnDefaultPrinter(const GraphReportTexts &texts,
                                      const GraphPointsFill &fillPoints,
                                      const ReportErrorSink &showError);

} // namespace ampertrace
