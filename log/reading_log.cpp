#include "log/reading_log.h"

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace ampertrace
{

ReadingLog::ReadingLog()
    // Left uninitialised: the memory stays untouched until records are built in it.
    : m_slots(new Slot[kCapacity + 1])
{
}

ReadingLog::~ReadingLog()
{
    for (std::int32_t n = 1; n <= m_built; ++n)
        std::destroy_at(slot(n));
}

DataRecord *ReadingLog::slot(std::int32_t number) const
{
    return std::launder(reinterpret_cast<DataRecord *>(m_slots[number].bytes));
}

void ReadingLog::checkNumber(std::int32_t number)
{
    if (number < 1 || number > kCapacity)
        throw std::out_of_range("record number " + std::to_string(number) + " outside 1 to 50000");
}

DataRecord &ReadingLog::record(std::int32_t number)
{
    checkNumber(number);
    for (; m_built < number; ++m_built)
        std::construct_at(reinterpret_cast<DataRecord *>(m_slots[m_built + 1].bytes));
    return *slot(number);
}

const DataRecord &ReadingLog::record(std::int32_t number) const
{
    checkNumber(number);
    // A record never reached is empty.
    static const DataRecord kNeverWritten;
    return number <= m_built ? *slot(number) : kNeverWritten;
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
    m_holdsSimulated = false;
}

} // namespace ampertrace
