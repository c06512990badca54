// ampertrace-cli journal stats: the statistics of a session's span, per
// quantity, as the history window shows them, as text or one JSON object.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace ampertrace
{

// `args` are the words after "stats".
int runJournalStats(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

std::string journalStatsUsageText();

} // namespace ampertrace
