// Moments as the local wall clock shows them, from UTC milliseconds, and
// back; the zone is the system's (TZ), daylight saving included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ampertrace
{

struct LocalTime {
    int year = 1970;
    int month = 1; // 1 to 12
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 4;        // 0 Sunday to 6 Saturday
    long offsetSeconds = 0; // east of UTC
};

LocalTime localTimeOf(std::int64_t utcMs);
// The offset from UTC in force at `utcMs`, in milliseconds.
std::int64_t utcOffsetMs(std::int64_t utcMs);

// The UTC moment of a local wall-clock time; a time skipped by a change to
// daylight saving is moved on by the time skipped (02:30 becomes 03:30), a time
// that comes twice as its first coming. None for a date that does not exist.
std::optional<std::int64_t> utcOfLocal(int year, int month, int day, int hour = 0, int minute = 0,
                                       int second = 0, int millisecond = 0);

// "2026-03-29"
std::string localDateText(std::int64_t utcMs);
// "02:30", "02:30:05", "02:30:05.250"
enum class ClockPrecision { Minutes, Seconds, Milliseconds };
std::string localClockText(std::int64_t utcMs, ClockPrecision precision);
// "2026-03-29 02:30:05.250"
std::string localDateTimeText(std::int64_t utcMs, ClockPrecision precision);
// A length of time as people say it: "850 ms", "12.5 s", "4 min 05 s",
// "3 h 20 min", "5 d 04 h".
std::string durationText(std::int64_t ms);
// A span as written above the chart: "2026-03-29 02:30:05.250 to
// 2026-03-29 04:00:00.000 (1 h 29 min)".
std::string spanText(std::int64_t fromMs, std::int64_t toMs);

} // namespace ampertrace
