// Values on one axis in one unit: the base unit of their quantity with one SI
// prefix chosen for the values in view, and the texts of such values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ampertrace
{

struct SiPrefix {
    int exponent = 0;      // the prefixed unit is 10^exponent of the base unit
    std::string_view text; // "n", "µ", "m", "", "k", "M", "G"
};

// Whether the quantity (a base unit: "V", "A", "Ω", "F", "Hz") takes SI
// prefixes; "°C", "%" and units the meter table does not know do not.
bool takesPrefixes(std::string_view quantity);

// The prefix that shows `largest` (the largest magnitude on the axis) with
// one to three digits before the point: 1.5 V stays volts, 0.15 V and 1.5 V
// together stay volts, 0.02 V alone becomes millivolts. No prefix for zero
// or for quantities that take none.
SiPrefix choosePrefix(double largest, std::string_view quantity);

// The prefix of `exponent` (a multiple of 3 from -9 to 9).
SiPrefix prefixOf(int exponent);

// `value` (in the base unit) in the prefixed unit.
double inPrefixUnit(double value, const SiPrefix &prefix);

// A number with `decimals` digits after the point, a full stop as the
// separator whatever the locale, no sign on a zero: "0.150", "-1.5".
std::string fixedText(double value, int decimals);

// A value in the base unit shown with a prefix of its own and five
// significant digits at most, with its unit: "150.00 mV", "1.2345 V", "0 V".
std::string valueWithUnit(double value, std::string_view quantity);

// A value typed by the user for an axis of `quantity`: a number, with or
// without a prefix and the unit ("150 mV", "150m", "0.15", "1.5 V"), in the
// base unit. None for anything else.
std::optional<double> parseTypedValue(std::string_view text, std::string_view quantity);

// Whether readings of `quantity` are currents (their charge is counted).
inline bool isCurrent(std::string_view quantity)
{
    return quantity == "A";
}

} // namespace ampertrace
