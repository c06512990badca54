// The fixed table of stored readings, numbered 1 to 50000.
#pragma once

#include "data_record.h"

#include <array>
#include <cstdint>
#include <memory>

namespace ampertrace
{

class ReadingLog
{
public:
    static constexpr std::int32_t kCapacity = 50000;

    // Room for all 50000 records is taken a block at a time as records are
    // first touched: an empty log costs next to nothing at start-up, and a
    // record never moves once made.
    ReadingLog() = default;

    std::int32_t recordCount() const { return m_recordCount; }
    bool isEmpty() const { return m_recordCount < 1; }
    bool isFull() const { return m_recordCount >= kCapacity; }

    // Record `number`, 1 to kCapacity. Records above recordCount() hold
    // whatever an earlier (cleared) log left there, or nothing.
    DataRecord &record(std::int32_t number);
    const DataRecord &record(std::int32_t number) const;

    // Numbers the next record: recordCount goes up by one and the record's
    // `number` is set. Returns the new number. Must not be called when full.
    std::int32_t openNextRecord();

    // recordCount to 0; the table keeps its old contents, which new records overwrite.
    void clear();

private:
    static constexpr std::int32_t kBlockSize = 1024;
    static constexpr std::size_t kBlockCount = kCapacity / kBlockSize + 1; // index 0 unused

    static void checkNumber(std::int32_t number);

    // Record n is m_blocks[n / kBlockSize][n % kBlockSize]; a block is made on first write.
    std::array<std::unique_ptr<DataRecord[]>, kBlockCount> m_blocks;
    std::int32_t m_recordCount = 0;
};

} // namespace ampertrace
