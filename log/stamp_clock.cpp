#include "log/stamp_clock.h"

namespace ampertrace
{

std::string recordTimeStamp(const StampText &stamp)
{
    std::string text;
    text.reserve(stamp.date.size() + 1 + stamp.time.size());
    text += stamp.date;
    text += '\\';
    text += stamp.time;
    return text;
}

std::string recordTimeStamp(const StampClock &clock)
{
    return recordTimeStamp(clock.now());
}

} // namespace ampertrace
