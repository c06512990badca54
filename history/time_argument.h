// The ends of a span as a user types them: an ISO 8601 time, local
// ("2026-03-29T02:30", "2026-03-29 02:30:05.250", "2026-03-29") or with an
// offset ("...+02:00", "...Z"), or "#N" for reading number N (from 1).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ampertrace
{

struct TimeArgument {
    enum class Kind { Time, Number };
    Kind kind = Kind::Time;
    std::int64_t value = 0; // UTC milliseconds, or a reading number

    friend bool operator==(const TimeArgument &, const TimeArgument &) = default;
};

// None for a text that is neither; `numbers` false refuses "#N".
std::optional<TimeArgument> parseTimeArgument(std::string_view text, bool numbers = true);

} // namespace ampertrace
