// A session's readings as CSV, streamed: the one writer of the history's
// export and `ampertrace-cli journal export --csv`. The file is the data
// window's CSV export (the simulated readings' mark where due, the header,
// one row a reading), handed to its output in pieces, so that memory stays
// the same however long the session.
#pragma once

#include "log/data_record.h"
#include "log/streamed_output.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ampertrace
{

// How the rows write the time of each reading.
enum class CsvTimes {
    Report, // as the data window's files: the report's date and whole seconds
    Iso,    // ISO 8601 with milliseconds and the UTC offset
};

#ifndef _WIN32
class CsvStream
{
public:
    // Pieces go out at this size.
    static constexpr std::size_t kPieceBytes = 256 * 1024;

    // Begins with the mark of simulated readings where `simulated`, then the header.
    CsvStream(StreamedOutput &output, CsvTimes times, bool simulated);

    // One reading's row. With ISO times, its time is written from `utcMs`
    // in place of the record's text.
    void add(DataRecord record, std::int64_t utcMs);
    // Writes what is left; the output is then the caller's to finish.
    void flush();

private:
    StreamedOutput &m_output;
    CsvTimes m_times;
    std::string m_piece;
};
#endif

} // namespace ampertrace
