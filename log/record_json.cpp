#include "log/record_json.h"

#include "decoder/decode_frame.h"
#include "decoder/reading_json.h"
#include "decoder/unit_scale.h"
#include "log/iso_time.h"
#include "log/log_writers.h"

namespace ampertrace
{

std::string recordJson(std::optional<std::int64_t> session, std::int64_t number, std::int64_t utcMs,
                       const std::string &function, const std::string &data, double value,
                       const std::string &unit, const MeterFrame &frame, bool simulated)
{
    const bool overload = isOverloadText(data);
    const Reading decoded = decodeFrame(frame);
    // The value in the base unit of its quantity, for systems that compare
    // readings of different ranges. None when the frame names no range: the
    // log then keeps the unit of an earlier frame, but this value is no
    // reading in it.
    const BaseValue base =
        decoded.unitText ? baseValueOf(value, *decoded.unitText, overload) : BaseValue{};
    // Which end of its range an overload lies beyond, from the frame's own
    // minus sign (the value may have come back from the journal).
    const Overload beyond = overloadOf(overload, decoded.negativeFlag ? -1.0 : 1.0);
    return "{\"session\":" + (session ? std::to_string(*session) : std::string("null")) +
           ",\"number\":" + std::to_string(number) +
           ",\"time\":" + jsonString(isoLocalTime(utcMs)) +
           ",\"function\":" + jsonString(function) + ",\"data\":" + jsonString(data) +
           ",\"value\":" + (overload ? std::string("null") : csvNumber(value)) +
           ",\"unit\":" + jsonString(unit) +
           ",\"base_value\":" + (base.value ? jsonNumber(*base.value) : std::string("null")) +
           ",\"base_unit\":" + (base.unit.empty() ? std::string("null") : jsonString(base.unit)) +
           ",\"overload\":" + overloadJson(beyond) +
           ",\"simulated\":" + (simulated ? "true" : "false") +
           ",\"decoded\":" + readingJson(decoded) + "}";
}

std::string recordJsonLine(std::optional<std::int64_t> session, std::int64_t number,
                           std::int64_t utcMs, const std::string &function, const std::string &data,
                           double value, const std::string &unit, const MeterFrame &frame,
                           bool simulated)
{
    return recordJson(session, number, utcMs, function, data, value, unit, frame, simulated) + '\n';
}

} // namespace ampertrace
