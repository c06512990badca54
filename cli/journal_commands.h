// ampertrace-cli journal: lists the journal's sessions, shows one with its
// events and exports one through the same writers as the program's save and
// export.
#pragma once

#include "log/stamp_clock.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace ampertrace
{

// `args` are the words after "journal". The text report's header takes its
// date and time from `clock`. On a terminal the list starts with a header line.
int runJournalCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err,
                      const StampClock &clock, bool outIsTerminal = false);

std::string journalUsageText();

} // namespace ampertrace
