// Units of the meter's ranges in the base unit of their quantity: "mV" is
// volts times 10^-3, "kΩ" ohms times 10^3. MIN and MAX compare readings of
// different ranges through it.
#pragma once

#include <optional>
#include <string_view>

namespace ampertrace
{

struct UnitScale {
    // The base unit, which names the quantity: "V", "A", "Ω", "F", "Hz". A
    // unit without a known prefix and base (such as "%") stands for itself.
    std::string_view quantity;
    int exponent = 0; // the unit is 10^exponent of its base unit
};

UnitScale unitScale(std::string_view unit);

// A value in the unit of its range (as a reading or a record holds it), in
// the base unit of `scale`'s quantity. One amount shown on two ranges
// (1.1000 V and 1100.0 mV) gives exactly the same number.
double valueInBaseUnit(double value, const UnitScale &scale);

// Whether `quantity` is the base unit of something a meter measures: "V",
// "A", "\u03A9", "Hz", "F", "\u00B0C", "\u00B0F" (meters of other families) or "%".
bool isKnownQuantity(std::string_view quantity);

// A value in the unit of its range, as other systems take it: in the base
// unit of its quantity. `value` none: an overload. `unit` empty: a unit the
// meter's table does not name (no quantity, no value).
struct BaseValue {
    std::string_view unit;
    std::optional<double> value;
};
BaseValue baseValueOf(double value, std::string_view unit, bool overload);

} // namespace ampertrace
