#include "log/csv_stream.h"

#ifndef _WIN32

#include "log/iso_time.h"
#include "log/log_writers.h"

namespace ampertrace
{

CsvStream::CsvStream(StreamedOutput &output, CsvTimes times, bool simulated)
    : m_output(output), m_times(times)
{
    if (simulated)
        m_piece = kSimulatedMarkLine;
    m_piece += kCsvHeaderLine;
}

void CsvStream::add(DataRecord record, std::int64_t utcMs)
{
    if (m_times == CsvTimes::Iso)
        record.time = isoLocalTime(utcMs);
    appendCsvRow(m_piece, record);
    if (m_piece.size() >= kPieceBytes)
        m_output.write(m_piece);
}

void CsvStream::flush()
{
    m_output.write(m_piece);
}

} // namespace ampertrace

#endif
