// The fixed table of stored readings, numbered 1 to 50000.
#pragma once

#include "data_record.h"

#include <cstdint>
#include <vector>

namespace ampertrace
{

class ReadingLog
{
public:
    static constexpr std::int32_t kCapacity = 50000;

    ReadingLog(); // allocates all 50000 records once; never grows

    std::int32_t recordCount() const { return m_recordCount; }
    bool isEmpty() const { return m_recordCount < 1; }
    bool isFull() const { return m_recordCount >= kCapacity; }

    // Record `number`, 1 to kCapacity. Records above recordCount() hold
    // whatever an earlier (cleared) log left there.
    DataRecord &record(std::int32_t number);
    const DataRecord &record(std::int32_t number) const;

    // Numbers the next record: recordCount goes up by one and the record's
    // `number` is set. Returns the new number. Must not be called when full.
    std::int32_t openNextRecord();

    // recordCount to 0; the table keeps its old contents, which new records overwrite.
    void clear();

private:
    std::vector<DataRecord> m_records; // index 0 unused, so record(i) is m_records[i]
    std::int32_t m_recordCount = 0;
};

} // namespace ampertrace
