// The options the program and ampertrace-cli record take alike, parsed here
// once: the journal's (--journal PATH, --no-journal, --journal-keep-days N)
// and publishing's (publish/publish_options.h). Standard C++ only: the
// program's command line is read before any toolkit starts.
#pragma once

#include "publish/publish_options.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ampertrace
{

// The journal: every reading kept in a file as it comes.
struct JournalOptions {
    bool journal = true;
    std::string journalPath;  // empty: the default place
    int journalKeepDays = 30; // ended sessions older than this go at the start; 0 keeps all
};

// Takes `args[i]` (and its value, moving `i` past it) when it is one of the
// journal's options or of publishing's; Error, with `error` saying why, for
// a value that is missing or cannot be.
OptionTaken takeSharedOption(const std::vector<std::string> &args, std::size_t &i,
                             JournalOptions &journal, PublishOptions &publish, std::string &error);

} // namespace ampertrace
