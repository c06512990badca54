// One decoded frame: everything the panel, the grid and the log take from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ampertrace
{

// A text the frame may leave unset: an unset text leaves the panel label and
// the grid cell as an earlier frame left them. Texts point into the fixed
// function and range table, so they live for the whole run.
using OptionalText = std::optional<std::string_view>;

struct Reading {
    // Taken straight from the frame. A reading of another family (meter/)
    // carries our meter's code of the same function, and -1 where our meter
    // has none (temperature) and for the range code.
    int functionCode = 0; // byte 6, low nibble (named codes: FunctionCode)
    int rangeCode = 0;    // byte 0, low nibble
    std::int32_t digitValue = 0;
    std::string digitText; // digitValue, zero-padded to at least five characters

    bool overloadFlag = false;   // byte 7 bit 0
    bool negativeFlag = false;   // byte 7 bit 2
    bool dutyFlag = false;       // byte 7 bit 3
    bool relFlag = false;        // byte 8 bit 1
    bool minFlag = false;        // byte 8 bit 2
    bool maxFlag = false;        // byte 8 bit 3
    bool pminFlag = false;       // byte 9 bit 1
    bool pmaxFlag = false;       // byte 9 bit 2
    bool frequencyFlag = false;  // byte 10 bit 0
    bool autoFlag = false;       // byte 10 bit 1
    bool acFlag = false;         // byte 10 bit 2
    bool dcFlag = false;         // byte 10 bit 3
    bool holdFlag = false;       // byte 11 bit 1
    bool altCurrentFlag = false; // byte 11 bit 2
    bool lowBatteryFlag = false; // other families only: our meter's frame has no such bit

    // From the function and range table.
    OptionalText functionText;
    OptionalText gridFunctionText;
    OptionalText rangeText;
    OptionalText unitText;
    int decimals = 0;       // 0 when the frame matched no table row
    double fullScale = 40;  // bar full scale and upper limit of the value
    bool overRange = false; // the scaled value was cut to fullScale

    // Value, text and bar.
    double value = 0; // signed, in the unit of the range
    std::string valueText;
    std::optional<int> barLit; // 1 to 41 segments lit; none keeps the previous bar

    // Field by field: two readings are equal when they show the same.
    friend bool operator==(const Reading &, const Reading &) = default;
};

} // namespace ampertrace
