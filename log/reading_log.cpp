#include "reading_log.h"

#include <stdexcept>
#include <string>

namespace ampertrace
{

void ReadingLog::checkNumber(std::int32_t number)
{
    if (number < 1 || number > kCapacity)
        throw std::out_of_range("record number " + std::to_string(number) + " outside 1 to 50000");
}

DataRecord &ReadingLog::record(std::int32_t number)
{
    checkNumber(number);
    std::unique_ptr<DataRecord[]> &block = m_blocks[static_cast<std::size_t>(number / kBlockSize)];
    if (!block)
        block = std::make_unique<DataRecord[]>(kBlockSize);
    return block[static_cast<std::size_t>(number % kBlockSize)];
}

const DataRecord &ReadingLog::record(std::int32_t number) const
{
    checkNumber(number);
    // A block never written holds only empty records.
    static const DataRecord kNeverWritten;
    const std::unique_ptr<DataRecord[]> &block =
        m_blocks[static_cast<std::size_t>(number / kBlockSize)];
    return block ? block[static_cast<std::size_t>(number % kBlockSize)] : kNeverWritten;
}

std::int32_t ReadingLog::openNextRecord()
{
    // Overrunning the fixed table would corrupt memory; the receive gate keeps
    // callers away from here at the limit, and this keeps the table safe if one slips.
    if (isFull())
        throw std::length_error("the reading log is full");
    ++m_recordCount;
    record(m_recordCount).number = m_recordCount;
    return m_recordCount;
}

void ReadingLog::clear()
{
    m_recordCount = 0;
}

} // namespace ampertrace
