#include "history/session_listing.h"

#include "history/session_loader.h"

#include <algorithm>

namespace ampertrace
{

SessionListing listSessions(const std::filesystem::path &journal)
{
    SessionListing listing;
    Journal reader;
    listing.status = reader.open(journal, Journal::OpenOptions{false});
    std::vector<SessionSummary> sessions;
    std::vector<UnreadableSession> unreadable;
    if (listing.status)
        listing.status = reader.readableSessions(sessions, unreadable);
    if (!listing.status)
        return listing;
    // Those whose row could be read but not all of their readings, in order.
    std::vector<ListedSession> all;
    for (const SessionSummary &s : sessions)
        all.push_back({s, isRecordingNow(journal, s), false});
    for (UnreadableSession &u : unreadable) {
        if (u.row)
            all.push_back({*u.row, isRecordingNow(journal, *u.row), true});
        else
            listing.unreadable.push_back(std::move(u));
    }
    std::sort(all.begin(), all.end(), [](const ListedSession &a, const ListedSession &b) {
        return a.summary.id > b.summary.id;
    });
    listing.sessions = std::move(all);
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
