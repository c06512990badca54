#pragma once

#include <cstdint>
#include <string>

namespace ampertrace
{

// One stored reading.
struct DataRecord {
    std::int32_t number = 0; // equal to its index in the log, 1 to 50000
    double value = 0;        // signed numeric value; what the charts plot and the CSV writes
    std::string function;    // function name as the panel showed it
    std::string time;        // "<short date>\<time>"
    std::string unit;        // unit as the panel showed it
    std::string data;        // value text as the panel showed it ("-01.234", ".OL")
};

} // namespace ampertrace
