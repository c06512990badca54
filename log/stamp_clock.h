// Date and time texts for record time stamps, report headers and the data
// window's clock, all from one source so they agree and tests can fix them.
#pragma once

#include "log/iso_time.h"

#include <cstdint>
#include <string>
#include <utility>

namespace ampertrace
{

// The current moment as the user's locale writes it.
struct StampText {
    std::string date; // short date format, e.g. "2024-05-03"
    std::string time; // time format, e.g. "14:07:09"
};

// One reading of the clock: the moment in UTC and its texts, which therefore agree.
struct StampMoment {
    std::int64_t utcMs = 0; // milliseconds since 1970
    StampText text;
};

class StampClock
{
public:
    virtual ~StampClock() = default;
    virtual StampText now() const = 0;
    virtual StampMoment moment() const = 0;
};

// A clock whose texts always say the same thing (its moments are the real
// ones): for tests and tools.
class FixedStampClock : public StampClock
{
public:
    explicit FixedStampClock(StampText stamp) : m_stamp(std::move(stamp)) {}
    StampText now() const override { return m_stamp; }
    StampMoment moment() const override { return {utcNowMs(), m_stamp}; }
    void set(StampText stamp) { m_stamp = std::move(stamp); }

private:
    StampText m_stamp;
};

// A record's time stamp: date, one backslash, time.
std::string recordTimeStamp(const StampText &stamp);
std::string recordTimeStamp(const StampClock &clock);

} // namespace ampertrace
