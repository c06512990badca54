// The journal's sessions for the history's list, newest first, each with
// whether it is being recorded now.
#pragma once

#include "journal/journal.h"

#include <filesystem>
#include <vector>

namespace ampertrace
{

struct ListedSession {
    SessionSummary summary;
    bool live = false;
};

struct SessionListing {
    JournalStatus status;
    std::vector<ListedSession> sessions; // newest first
};

SessionListing listSessions(const std::filesystem::path &journal);

// How a listed session ended, as the list says it: "clean", "cleared",
// "limit", "open", "seen" (not ended and not restored), or "LIVE".
std::string endText(const ListedSession &session);

} // namespace ampertrace
