#include "log/iso_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace ampertrace
{

std::int64_t utcNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string isoLocalTime(std::int64_t utcMs)
{
    std::int64_t seconds = utcMs / 1000;
    std::int64_t millis = utcMs % 1000;
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    const auto when = static_cast<std::time_t>(seconds);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
    std::tm asUtc = local;
    const long offset = static_cast<long>(_mkgmtime(&asUtc) - when);
#else
    localtime_r(&when, &local);
    const long offset = local.tm_gmtoff;
#endif
    const char sign = offset < 0 ? '-' : '+';
    const long magnitude = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, static_cast<int>(millis), sign, magnitude / 3600,
                  magnitude % 3600 / 60);
    return text;
}

} // namespace ampertrace
