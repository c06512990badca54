// A journal's sessions and records as a reader of its own sees them, for
// tests that check what a recording left in the file.
#pragma once

#include "journal/journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace ampertrace::testing
{

inline std::vector<SessionSummary> journalSessions(const std::filesystem::path &path)
{
    Journal journal;
    std::vector<SessionSummary> out;
    EXPECT_TRUE(journal.open(path, Journal::OpenOptions{false}));
    EXPECT_TRUE(journal.sessions(out));
    return out;
}

inline std::vector<JournalRecord> journalRecords(const std::filesystem::path &path,
                                                 std::int64_t session)
{
    Journal journal;
    std::vector<JournalRecord> out;
    EXPECT_TRUE(journal.open(path, Journal::OpenOptions{false}));
    EXPECT_TRUE(journal.records(session, out));
    return out;
}

} // namespace ampertrace::testing
