// ampertrace-cli journal: lists the journal's sessions and exports one of
// them through the same writers as the program's save and export.
#pragma once

#include "log/stamp_clock.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace ampertrace
{

// `args` are the words after "journal". The text report's header takes its
// date and time from `clock`.
int runJournalCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err,
                      const StampClock &clock);

std::string journalUsageText();

} // namespace ampertrace
