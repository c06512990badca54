#include "reading_log.h"

#include <stdexcept>
#include <string>

namespace ampertrace
{

ReadingLog::ReadingLog() : m_records(static_cast<std::size_t>(kCapacity) + 1) {}

DataRecord &ReadingLog::record(std::int32_t number)
{
    if (number < 1 || number > kCapacity)
        throw std::out_of_range("record number " + std::to_string(number) + " outside 1 to 50000");
    return m_records[static_cast<std::size_t>(number)];
}

const DataRecord &ReadingLog::record(std::int32_t number) const
{
    if (number < 1 || number > kCapacity)
        throw std::out_of_range("record number " + std::to_string(number) + " outside 1 to 50000");
    return m_records[static_cast<std::size_t>(number)];
}

std::int32_t ReadingLog::openNextRecord()
{
    // Overrunning the fixed table would corrupt memory; the receive gate keeps
    // callers away from here at the limit, and this keeps the table safe if one slips.
    if (isFull())
        throw std::length_error("the reading log is full");
    ++m_recordCount;
    m_records[static_cast<std::size_t>(m_recordCount)].number = m_recordCount;
    return m_recordCount;
}

void ReadingLog::clear()
{
    m_recordCount = 0;
}

} // namespace ampertrace
