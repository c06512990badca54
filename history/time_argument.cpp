#include "history/time_argument.h"

#include "history/local_time.h"

#include <cctype>

namespace ampertrace
{

namespace
{

// Reads exactly `digits` digits at `at`, moving on past them.
bool readNumber(std::string_view text, std::size_t &at, int digits, int &value)
{
    value = 0;
    for (int i = 0; i < digits; ++i, ++at) {
        if (at >= text.size() || std::isdigit(static_cast<unsigned char>(text[at])) == 0)
            return false;
        value = value * 10 + (text[at] - '0');
    }
    return true;
}

bool readChar(std::string_view text, std::size_t &at, char c)
{
    if (at < text.size() && text[at] == c) {
        ++at;
        return true;
    }
    return false;
}

} // namespace

std::optional<TimeArgument> parseTimeArgument(std::string_view text, bool numbers)
{
    if (!text.empty() && text.front() == '#') {
        if (!numbers || text.size() < 2 || text.size() > 11)
            return std::nullopt;
        std::int64_t n = 0;
        for (const char c : text.substr(1)) {
            if (std::isdigit(static_cast<unsigned char>(c)) == 0)
                return std::nullopt;
            n = n * 10 + (c - '0');
        }
        // Readings are numbered from 1: #0 names none.
        if (n < 1)
            return std::nullopt;
        return TimeArgument{TimeArgument::Kind::Number, n};
    }
    std::size_t at = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;
    if (!readNumber(text, at, 4, year) || !readChar(text, at, '-') ||
        !readNumber(text, at, 2, month) || !readChar(text, at, '-') ||
        !readNumber(text, at, 2, day))
        return std::nullopt;
    if (readChar(text, at, 'T') || readChar(text, at, ' ')) {
        if (!readNumber(text, at, 2, hour) || !readChar(text, at, ':') ||
            !readNumber(text, at, 2, minute))
            return std::nullopt;
        if (readChar(text, at, ':')) {
            if (!readNumber(text, at, 2, second))
                return std::nullopt;
            if (readChar(text, at, '.') || readChar(text, at, ',')) {
                // One to three decimals of a second; more are refused.
                int digits = 0;
                while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
                    if (++digits > 3)
                        return std::nullopt;
                    millis = millis * 10 + (text[at++] - '0');
                }
                if (digits == 0)
                    return std::nullopt;
                for (; digits < 3; ++digits)
                    millis *= 10;
            }
        }
    }
    if (at == text.size()) {
        const std::optional<std::int64_t> local =
            utcOfLocal(year, month, day, hour, minute, second, millis);
        if (!local)
            return std::nullopt;
        return TimeArgument{TimeArgument::Kind::Time, *local};
    }
    // An offset from UTC: Z, +HH, +HH:MM or +HHMM.
    int offsetMinutes = 0;
    if (!readChar(text, at, 'Z')) {
        const char sign = text[at];
        if (sign != '+' && sign != '-')
            return std::nullopt;
        ++at;
        int hours = 0, minutes = 0;
        if (!readNumber(text, at, 2, hours))
            return std::nullopt;
        if (readChar(text, at, ':')) {
            if (!readNumber(text, at, 2, minutes))
                return std::nullopt;
        } else if (at < text.size() && !readNumber(text, at, 2, minutes)) {
            return std::nullopt;
        }
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetMinutes = (sign == '-' ? -1 : 1) * (hours * 60 + minutes);
    }
    if (at != text.size())
        return std::nullopt;
    // The clock time as UTC, moved back by the offset. A date that does not
    // exist is refused the same way the local path refuses it.
    if (!utcOfLocal(year, month, day, hour, minute, second, millis))
        return std::nullopt;
    std::int64_t days = 0;
    {
        // Days from 1970-01-01 to the date (proleptic Gregorian).
        const int y = month <= 2 ? year - 1 : year;
        const int era = (y >= 0 ? y : y - 399) / 400;
        const int yoe = y - era * 400;
        const int mp = (month + 9) % 12;
        const int doy = (153 * mp + 2) / 5 + day - 1;
        const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
    }
    const std::int64_t utc =
        ((days * 24 + hour) * 60 + minute - offsetMinutes) * 60000LL + second * 1000LL + millis;
    return TimeArgument{TimeArgument::Kind::Time, utc};
}

} // namespace ampertrace
