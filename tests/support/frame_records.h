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

// The fields of a frame of `function` in range `rangeCode` showing the five
// display digits of `display` (0 to 99999).
inline FrameFields displayFields(FunctionCode function, int display, int rangeCode,
                                 bool negative = false)
{
    FrameFields f;
    f.functionCode = functionCodeValue(function);
    f.rangeCode = rangeCode;
    for (int i = 4; i >= 0; --i, display /= 10)
        f.digits[static_cast<std::size_t>(i)] = display % 10;
    f.negativeFlag = negative;
    return f;
}

// A frame of the "Voltage" function in range `rangeCode` showing
// the five display digits of `display` (0 to 99999).
inline MeterFrame voltageFrame(int display, int rangeCode = 0, bool negative = false)
{
    FrameFields f = displayFields(FunctionCode::Voltage, display, rangeCode, negative);
    f.dcFlag = true;
    return encodeFrame(f);
}

// A frame of the "ohm" function in range `rangeCode` (0 is 220.00 ohms, 1 is
// 2.2000 kilohms) showing the five display digits of `display`.
inline MeterFrame resistanceFrame(int display, int rangeCode)
{
    FrameFields f = displayFields(FunctionCode::Resistance, display, rangeCode);
    f.autoFlag = true;
    return encodeFrame(f);
}

// An auto-ranging voltage log crossing from the 220 mV range to the 2.2 V
// range: 153.47 mV, -160.00 mV, 198.20 mV, then 0.2500 V, 0.6000 V and
// 1.0000 V, each frame with the meter's AUTO and DC flags.
inline std::array<MeterFrame, 6> rangeCrossingVoltageFrames()
{
    constexpr int kMillivolts = 4; // 220.00mV
    constexpr int kVolts = 0;      // 2.2000V
    const struct {
        int display;
        int range;
        bool negative;
    } shown[] = {{15347, kMillivolts, false}, {16000, kMillivolts, true},
                 {19820, kMillivolts, false}, {2500, kVolts, false},
                 {6000, kVolts, false},       {10000, kVolts, false}};
    std::array<MeterFrame, 6> frames{};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        FrameFields f = displayFields(FunctionCode::Voltage, shown[i].display, shown[i].range,
                                      shown[i].negative);
        f.autoFlag = true;
        f.dcFlag = true;
        frames[i] = encodeFrame(f);
    }
    return frames;
}

// A frame of the "Voltage" function in range `rangeCode` with the overload
// flag, its digits showing `display` as the meter leaves them: the display
// reads OL, with the minus sign when `negative` (an overload beyond the low
// end of the range, -OL).
inline MeterFrame voltageOverloadFrame(int display, int rangeCode, bool negative)
{
    FrameFields f = displayFields(FunctionCode::Voltage, display, rangeCode, negative);
    f.dcFlag = true;
    f.overloadFlag = true;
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
