// The program's shared data, created once at start-up and owned by the main
// window; every window reads and writes it on the user-interface thread.
#pragma once

#include "log/page_window.h"
#include "log/reading_log.h"

#include <cstdint>
#include <string>

namespace ampertrace
{

inline constexpr std::int32_t kDefaultChartRange = 400;
inline constexpr double kExtremeNotSet = 50000.0; // varmax/varmin before a reading

struct LogState {
    ReadingLog log;
    PageWindow page;
    std::int32_t chartRange = kDefaultChartRange; // value at the top grid line; always positive
    // In the base unit of the quantity they were measured in (see extremes.h).
    double varmax = kExtremeNotSet;
    double varmin = kExtremeNotSet;
    std::string extremesQuantity; // "V", "\u03A9" ...: the base unit of varmax and varmin
};

} // namespace ampertrace
