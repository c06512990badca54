// The meter's function codes (byte 6, low nibble) that name a function. A frame
// may carry any nibble; 4, 7, 8, 10, 12 and 14 name none.
#pragma once

namespace ampertrace
{

enum class FunctionCode : int {
    HighCurrent = 0, // the 22 A socket (or frequency with the frequency flag)
    Diode = 1,
    Frequency = 2,
    Resistance = 3,
    Continuity = 5,
    Capacitance = 6,
    ManualCurrent = 9, // ampere ranges chosen by hand
    Voltage = 11,
    Microampere = 13,
    Milliampere = 15,
};

// The nibble a frame carries for `code`.
constexpr int functionCodeValue(FunctionCode code)
{
    return static_cast<int>(code);
}

// Whether a frame's function nibble is `code`.
constexpr bool isFunction(int nibble, FunctionCode code)
{
    return nibble == functionCodeValue(code);
}

} // namespace ampertrace
