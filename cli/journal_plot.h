// ampertrace-cli journal plot: a session drawn as the history window draws
// it, into an SVG or PNG file, without a display.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace ampertrace
{

// `args` are the words after "plot".
int runJournalPlot(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

std::string journalPlotUsageText();

} // namespace ampertrace
