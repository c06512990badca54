// One reading as a line of JSON, as the recorder writes it and the journal's
// export gives it back: session, number, ISO 8601 time, the log's texts and
// value (null for an overload), the value in the base unit of its quantity
// ("base_value", "base_unit": 0.15 and "V" for 150.00 mV), which overload
// it is ("overload": false, "positive" or "negative" for -OL), whether it is
// simulated, and the frame decoded again.
#pragma once

#include "decoder/meter_frame.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ampertrace
{

// The object, without a newline. `session` none: no journal.
std::string recordJson(std::optional<std::int64_t> session, std::int64_t number, std::int64_t utcMs,
                       const std::string &function, const std::string &data, double value,
                       const std::string &unit, const MeterFrame &frame, bool simulated);

// The same as a line, ending with a newline.
std::string recordJsonLine(std::optional<std::int64_t> session, std::int64_t number,
                           std::int64_t utcMs, const std::string &function, const std::string &data,
                           double value, const std::string &unit, const MeterFrame &frame,
                           bool simulated);

} // namespace ampertrace
