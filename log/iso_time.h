// The clock of the records: now in UTC milliseconds, and a moment as an
// ISO 8601 text in local time.
#pragma once

#include <cstdint>
#include <string>

namespace ampertrace
{

std::int64_t utcNowMs();

// The moment `utcMs` as ISO 8601 in local time with milliseconds and the UTC
// offset: "2026-12-13T17:55:01.250+01:00".
std::string isoLocalTime(std::int64_t utcMs);

} // namespace ampertrace
