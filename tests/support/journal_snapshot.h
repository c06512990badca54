// A journal's folder as it is, byte for byte, to see that looking at a
// journal changed nothing; and a copy of a journal in rollback mode, as
// `sqlite3 j.db "vacuum into 'c.db'"` makes one.
#pragma once

#include "journal/sqlite_database.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace ampertrace::testing
{

// Every file below `folder` with its size and a checksum of its bytes;
// folders by name alone.
inline std::map<std::string, std::string> folderState(const std::filesystem::path &folder)
{
    std::map<std::string, std::string> state;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = std::filesystem::relative(entry.path(), folder).string();
        if (entry.is_regular_file()) {
            const std::string bytes = readFile(entry.path());
            state[name] = std::to_string(bytes.size()) + " bytes, checksum " +
                          std::to_string(std::hash<std::string>{}(bytes));
        } else {
            state[name] = "folder";
        }
    }
    return state;
}

// The journal mode the file's header says: 1 rollback, 2 write-ahead log.
inline int journalModeOfFile(const std::filesystem::path &path)
{
    const std::string header = readFile(path).substr(0, 20);
    return header.size() == 20 ? header[18] : 0;
}

// A copy of the journal at `from` in rollback mode (the journal mode a
// VACUUM INTO gives), at `to`.
inline void vacuumInto(const std::filesystem::path &from, const std::filesystem::path &to)
{
    SqliteDatabase db;
    ASSERT_TRUE(db.open(from, 1000));
    JournalStatus status;
    SqliteStatement vacuum = db.prepare("VACUUM INTO ?1", status);
    ASSERT_TRUE(status) << status.text;
    vacuum.bind(1, to.string());
    ASSERT_TRUE(vacuum.run());
    ASSERT_EQ(journalModeOfFile(to), 1) << "a copy in rollback mode";
}

} // namespace ampertrace::testing
