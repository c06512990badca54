// The fixed table of stored readings, numbered 1 to 50000.
#pragma once

#include "log/data_record.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ampertrace
{

class ReadingLog
{
public:
    static constexpr std::int32_t kCapacity = 50000;

    // The table's room for all 50000 records is taken at once and never
    // grows or moves. Records are built in it as they are first reached, so
    // an empty log touches none of that memory at start-up.
    ReadingLog();
    ~ReadingLog();
    ReadingLog(const ReadingLog &) = delete;
    ReadingLog &operator=(const ReadingLog &) = delete;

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

    // recordCount to 0; the table keeps its old contents, which new records
    // overwrite. The log no longer holds simulated readings.
    void clear();

    // Whether a record of the log came from the virtual meter: every file
    // written of it then says so on its first line.
    bool holdsSimulated() const { return m_holdsSimulated; }
    void markSimulated() { m_holdsSimulated = true; }

private:
    // Room for one record, not yet built.
    struct Slot {
        alignas(DataRecord) std::byte bytes[sizeof(DataRecord)];
    };

    static void checkNumber(std::int32_t number);
    DataRecord *slot(std::int32_t number) const;

    std::unique_ptr<Slot[]> m_slots; // index 0 unused
    std::int32_t m_built = 0;        // records 1 to m_built are built
    std::int32_t m_recordCount = 0;
    bool m_holdsSimulated = false;
};

} // namespace ampertrace
