// A journal damaged as a failing disk or a stray write damages one: a single
// page of a table overwritten in place, the rest of the file untouched.
#pragma once

#include "journal/sqlite_database.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ampertrace::testing
{

// Overwrites one leaf page of `table` with a fill byte: the leaf at `where`
// (0 the first, 1 the last) of the table's leaves in key order. Everything
// committed is put into the database file first, so the page is the only
// copy of what it held. Gives the page's number, 0 when it failed.
inline std::int64_t damageLeafPage(const std::filesystem::path &journal, const std::string &table,
                                   double where)
{
    std::int64_t pageSize = 0;
    std::vector<std::int64_t> leaves;
    {
        SqliteDatabase db;
        EXPECT_TRUE(db.open(journal, 1000));
        EXPECT_TRUE(db.execute("PRAGMA wal_checkpoint(TRUNCATE)"));
        JournalStatus status;
        SqliteStatement size = db.prepare("PRAGMA page_size", status);
        EXPECT_EQ(size.step(), SQLITE_ROW);
        pageSize = size.integer(0);
        // dbstat's path runs through the tree in key order.
        SqliteStatement pages = db.prepare(
            "SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = 'leaf' ORDER BY path",
            status);
        EXPECT_TRUE(status) << status.text;
        pages.bind(1, table);
        while (pages.step() == SQLITE_ROW)
            leaves.push_back(pages.integer(0));
    }
    EXPECT_GE(leaves.size(), 3u) << "too few pages to damage one in the middle";
    if (leaves.empty() || pageSize <= 0)
        return 0;
    const auto index = static_cast<std::size_t>(where * static_cast<double>(leaves.size() - 1));
    const std::int64_t page = leaves[index];
    std::fstream file(journal, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp((page - 1) * pageSize);
    const std::string fill(static_cast<std::size_t>(pageSize), '\x55');
    file.write(fill.data(), static_cast<std::streamsize>(fill.size()));
    EXPECT_TRUE(file.good());
    return page;
}

} // namespace ampertrace::testing
