#include "history/local_time.h"

#include <cstdio>
#include <ctime>

namespace ampertrace
{

namespace
{

// Seconds and milliseconds of a moment, rounded towards the past.
void split(std::int64_t utcMs, std::int64_t &seconds, int &millis)
{
    seconds = utcMs / 1000;
    std::int64_t rest = utcMs % 1000;
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    millis = static_cast<int>(rest);
}

} // namespace

LocalTime localTimeOf(std::int64_t utcMs)
{
    std::int64_t seconds = 0;
    int millis = 0;
    split(utcMs, seconds, millis);
    const auto when = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&when, &local);
    LocalTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    t.millisecond = millis;
    t.weekday = local.tm_wday;
    t.offsetSeconds = local.tm_gmtoff;
    return t;
}

std::int64_t utcOffsetMs(std::int64_t utcMs)
{
    return static_cast<std::int64_t>(localTimeOf(utcMs).offsetSeconds) * 1000;
}

std::optional<std::int64_t> utcOfLocal(int year, int month, int day, int hour, int minute,
                                       int second, int millisecond)
{
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60 || millisecond < 0 || millisecond > 999)
        return std::nullopt;
    // The clock time read as if it were UTC, then moved by the offsets in
    // force around it: the first of them that maps back onto the same clock
    // time wins, so a time that comes twice is its first coming.
    std::tm asUtc{};
    asUtc.tm_year = year - 1900;
    asUtc.tm_mon = month - 1;
    asUtc.tm_mday = day;
    asUtc.tm_hour = hour;
    asUtc.tm_min = minute;
    asUtc.tm_sec = second;
    const std::time_t naive = timegm(&asUtc);
    if (asUtc.tm_mday != day || asUtc.tm_mon != month - 1)
        return std::nullopt; // 31 April and the like
    const std::int64_t naiveMs = static_cast<std::int64_t>(naive) * 1000 + millisecond;
    // Offsets in force a day before and a day after cover any change in between.
    const std::int64_t before = utcOffsetMs(naiveMs - 86400000);
    const std::int64_t after = utcOffsetMs(naiveMs + 86400000);
    const std::int64_t earlier = before > after ? before : after;
    const std::int64_t later = before > after ? after : before;
    for (const std::int64_t offset : {earlier, later}) {
        const std::int64_t candidate = naiveMs - offset;
        if (utcOffsetMs(candidate) == offset)
            return candidate;
    }
    // Skipped by a change to daylight saving: the same clock time after it.
    return naiveMs - later;
}

std::string localDateText(std::int64_t utcMs)
{
    const LocalTime t = localTimeOf(utcMs);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
    return text;
}

std::string localClockText(std::int64_t utcMs, ClockPrecision precision)
{
    const LocalTime t = localTimeOf(utcMs);
    char text[32];
    switch (precision) {
    case ClockPrecision::Minutes:
        std::snprintf(text, sizeof text, "%02d:%02d", t.hour, t.minute);
        break;
    case ClockPrecision::Seconds:
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
        break;
    case ClockPrecision::Milliseconds:
        std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", t.hour, t.minute, t.second,
                      t.millisecond);
        break;
    }
    return text;
}

std::string localDateTimeText(std::int64_t utcMs, ClockPrecision precision)
{
    return localDateText(utcMs) + ' ' + localClockText(utcMs, precision);
}

std::string durationText(std::int64_t ms)
{
    const bool negative = ms < 0;
    if (negative)
        ms = -ms;
    char text[48];
    const std::int64_t s = ms / 1000;
    if (ms < 1000)
        std::snprintf(text, sizeof text, "%lld ms", static_cast<long long>(ms));
    else if (ms < 60000)
        std::snprintf(text, sizeof text, "%lld.%03lld s", static_cast<long long>(s),
                      static_cast<long long>(ms % 1000));
    else if (s < 3600)
        std::snprintf(text, sizeof text, "%lld min %02lld s", static_cast<long long>(s / 60),
                      static_cast<long long>(s % 60));
    else if (s < 86400)
        std::snprintf(text, sizeof text, "%lld h %02lld min", static_cast<long long>(s / 3600),
                      static_cast<long long>(s % 3600 / 60));
    else
        std::snprintf(text, sizeof text, "%lld d %02lld h", static_cast<long long>(s / 86400),
                      static_cast<long long>(s % 86400 / 3600));
    return negative ? std::string("-") + text : std::string(text);
}

std::string spanText(std::int64_t fromMs, std::int64_t toMs)
{
    return localDateTimeText(fromMs, ClockPrecision::Milliseconds) + " to " +
           localDateTimeText(toMs, ClockPrecision::Milliseconds) + " (" +
           durationText(toMs - fromMs) + ")";
}

} // namespace ampertrace
