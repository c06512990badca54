// Records made the way the recording pipeline makes them, from a meter frame
// through decodeFrame, and handed to a journal writer as the log stores them.
#pragma once

#include "decoder/decode_frame.h"
#include "journal/journal_writer.h"

#include <cstdint>
#include <string>

namespace ampertrace::bench
{

struct MadeRecord {
    DataRecord record;
    Reading reading;
    MeterFrame frame;
};

// Record number `n`, from `frame`.
inline MadeRecord makeRecord(int n, const MeterFrame &frame)
{
    MadeRecord made;
    made.frame = frame;
    made.reading = decodeFrame(made.frame);
    made.record.number = n;
    made.record.value = made.reading.value;
    made.record.function = std::string(made.reading.functionText.value_or(""));
    made.record.unit = std::string(made.reading.unitText.value_or("UNIT"));
    made.record.data = made.reading.valueText;
    made.record.time = "2026-12-13\\18:00:00";
    return made;
}

inline void store(JournalWriter &writer, const MadeRecord &made, std::int64_t utcMs)
{
    writer.recordStored({made.record, made.reading.gridFunctionText.value_or(""),
                         made.reading.unitText.value_or(""), made.frame, utcMs});
}

} // namespace ampertrace::bench
