// Date and time texts for record time stamps, report headers and the data
// window's clock, all from one source so they agree and tests can fix them.
#pragma once

#include <string>
#include <utility>

namespace ampertrace
{

// The current moment as the user's locale writes it.
struct StampText {
    std::string date; // short date format, e.g. "2024-05-03"
    std::string time; // time format, e.g. "14:07:09"
};

class StampClock
{
public:
    virtual ~StampClock() = default;
    virtual StampText now() const = 0;
};

// A clock that always says the same thing: for tests and tools.
class FixedStampClock : public StampClock
{
public:
    explicit FixedStampClock(StampText stamp) : m_stamp(std::move(stamp)) {}
    StampText now() const override { return m_stamp; }
    void set(StampText stamp) { m_stamp = std::move(stamp); }

private:
    StampText m_stamp;
};

// A record's time stamp: date, one backslash, time.
std::string recordTimeStamp(const StampText &stamp);
std::string recordTimeStamp(const StampClock &clock);

} // namespace ampertrace
