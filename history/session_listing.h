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
    // Of a damaged journal: its readings cannot all be read, so their
    // number and the newest one are unknown.
    bool damaged = false;
};

struct SessionListing {
    JournalStatus status;
    std::vector<ListedSession> sessions; // newest first
    // Of a damaged journal, the sessions whose own rows cannot be read.
    std::vector<UnreadableSession> unreadable;
};

// Every session of the journal that can be read, a damaged one's too.
SessionListing listSessions(const std::filesystem::path &journal);

// How a listed session ended, as the list says it: "clean", "cleared",
// "limit", "open", "seen" (not ended and not restored), or "LIVE".
std::string endText(const ListedSession &session);

} // namespace ampertrace
