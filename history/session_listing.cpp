#include "history/session_listing.h"

#include "history/session_loader.h"

#include <algorithm>

namespace ampertrace
{

SessionListing listSessions(const std::filesystem::path &journal)
{
    SessionListing listing;
    std::error_code error;
    if (!std::filesystem::is_regular_file(journal, error)) {
        listing.status = {JournalFault::ReadOnly, "no journal at " + journal.string()};
        return listing;
    }
    Journal reader;
    listing.status = reader.open(journal, Journal::OpenOptions{false});
    std::vector<SessionSummary> sessions;
    if (listing.status)
        listing.status = reader.sessions(sessions);
    if (!listing.status)
        return listing;
    for (auto it = sessions.rbegin(); it != sessions.rend(); ++it)
        listing.sessions.push_back({*it, isRecordingNow(journal, *it)});
    return listing;
}

std::string endText(const ListedSession &session)
{
    if (session.live)
        return "LIVE";
    if (session.summary.end == SessionEnd::Open && session.summary.seen)
        return "seen";
    return sessionEndName(session.summary.end);
}

} // namespace ampertrace
