// What the recording tells those who follow it: each record as it is stored,
// and each clearing of the log. The journal is one such listener, and so is
// whatever shows the records.
#pragma once

#include "log/data_record.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ampertrace
{

struct Reading;

// A record just stored in the log, with what the log itself does not keep:
// the grid's texts, the frame it came from and the moment in UTC.
struct StoredRecord {
    const DataRecord &record;
    std::string_view gridFunction; // empty when the frame set none
    std::string_view gridUnit;
    const std::array<std::uint8_t, 14> &frame;
    std::int64_t utcMs = 0;
    // The reading decoded from the frame, for what shows it (the meter
    // panel); none for a record not made from a reading here.
    const Reading *reading = nullptr;
};

// A record as the journal gives it back, to be put into the log again.
struct RestoredRecord {
    DataRecord record;
    std::string gridFunction;
    std::string gridUnit;
};

enum class LogClearCause {
    User,  // the data window's "new"
    Limit, // at 50000 records, after the save question
};

class RecordListener
{
public:
    virtual ~RecordListener() = default;
    virtual void recordStored(const StoredRecord &stored) = 0;
    virtual void logCleared(LogClearCause cause) = 0;
};

} // namespace ampertrace
