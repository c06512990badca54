// Log records made the way the recording pipeline makes them: from meter
// frames through decodeFrame, with function and unit as the panel shows them.
#pragma once

#include "decoder/decode_frame.h"
#include "decoder/frame_fields.h"
#include "decoder/function_code.h"
#include "log/reading_log.h"

#include <array>
#include <cstdint>
#include <string>

namespace ampertrace::testing
{

// A frame of the "Voltage" function in range `rangeCode` showing
// the five display digits of `display` (0 to 99999).
inline MeterFrame voltageFrame(int display, int rangeCode = 0, bool negative = false)
{
    FrameFields f;
    f.functionCode = functionCodeValue(FunctionCode::Voltage);
    f.rangeCode = rangeCode;
    for (int i = 4; i >= 0; --i, display /= 10)
        f.digits[static_cast<std::size_t>(i)] = display % 10;
    f.negativeFlag = negative;
    f.dcFlag = true;
    return encodeFrame(f);
}

inline MeterFrame overloadFrame(int functionCode = 3, int rangeCode = 1)
{
    FrameFields f;
    f.functionCode = functionCode;
    f.rangeCode = rangeCode;
    f.overloadFlag = true;
    return encodeFrame(f);
}

// Appends the record of one frame, stamped with `time`.
inline DataRecord &appendFrameRecord(ReadingLog &log, const MeterFrame &frame,
                                     const std::string &time = "2024-05-03\\14:07:09")
{
    const Reading reading = decodeFrame(frame);
    DataRecord &record = log.record(log.openNextRecord());
    record.value = reading.value;
    record.function = std::string(reading.functionText.value_or(""));
    record.unit = std::string(reading.unitText.value_or("UNIT"));
    record.data = reading.valueText;
    record.time = time;
    return record;
}

// A log of `count` records from voltage frames of the 2.2000V range, every
// third one negative.
inline void fillVoltageLog(ReadingLog &log, std::int32_t count)
{
    for (std::int32_t n = 1; n <= count; ++n)
        appendFrameRecord(log, voltageFrame(static_cast<int>((n * 37) % 22000), 0, n % 3 == 0));
}

} // namespace ampertrace::testing
