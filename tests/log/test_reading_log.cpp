// The fixed table of records: numbering from 1, the limit, and clearing.
#include "log/reading_log.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ampertrace
{
namespace
{

TEST(ReadingLog, NumbersRecordsFromOneUpToTheLimit)
{
    ReadingLog log;
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(log.recordCount(), 0);
    for (std::int32_t i = 1; i <= ReadingLog::kCapacity; ++i)
        ASSERT_EQ(log.openNextRecord(), i);
    EXPECT_TRUE(log.isFull());
    EXPECT_EQ(log.record(1).number, 1);
    EXPECT_EQ(log.record(50000).number, 50000);
    // A 50001st record has nowhere to go: refused, and the table stays as it was.
    EXPECT_THROW(log.openNextRecord(), std::length_error);
    EXPECT_EQ(log.recordCount(), 50000);
}

TEST(ReadingLog, HasNoRecordZeroAndNoneAboveTheLimit)
{
    ReadingLog log;
    const ReadingLog &constLog = log;
    for (const std::int32_t bad : {0, -1, 50001}) {
        EXPECT_THROW(log.record(bad), std::out_of_range) << bad;
        EXPECT_THROW(constLog.record(bad), std::out_of_range) << bad;
    }
    // Records above recordCount exist; they just are not part of the log yet,
    // and read as empty until written.
    EXPECT_NO_THROW(log.record(50000));
    EXPECT_EQ(constLog.record(40000).number, 0);
    EXPECT_TRUE(constLog.record(40000).data.empty());
}

TEST(ReadingLog, ClearingKeepsOldContentsUntilOverwritten)
{
    ReadingLog log;
    for (int i = 0; i < 3; ++i) {
        const std::int32_t n = log.openNextRecord();
        log.record(n).data = "old " + std::to_string(n);
    }
    log.clear();
    EXPECT_EQ(log.recordCount(), 0);
    EXPECT_FALSE(log.isFull());
    EXPECT_EQ(log.record(2).data, "old 2");

    EXPECT_EQ(log.openNextRecord(), 1);
    log.record(1).data = "new 1";
    EXPECT_EQ(log.record(1).number, 1);
    EXPECT_EQ(log.record(2).data, "old 2");
}

} // namespace
} // namespace ampertrace
