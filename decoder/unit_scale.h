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

// Which end of its range an overload lies beyond. The meter shows OL for
// both, with its minus sign for one beyond the low end (-OL); the decoder
// keeps that sign on the reading's number.
enum class Overload {
    None,
    Positive, // beyond the high end: above every high bound, inside every low one
    Negative, // beyond the low end: below every low bound, inside every high one
};

// The overload of a reading whose value text says `overload`, by the sign of
// its number.
Overload overloadOf(bool overload, double value);

// "positive" or "negative"; empty for none.
std::string_view overloadName(Overload overload);

// A value in the unit of its range, as other systems take it: in the base
// unit of its quantity. `value` none: an overload, `overload` says which.
// `unit` empty: a unit the meter's table does not name (no quantity, no
// value).
struct BaseValue {
    std::string_view unit;
    std::optional<double> value;
    Overload overload = Overload::None;
};
BaseValue baseValueOf(double value, std::string_view unit, bool overload);

// A value in the unit of its range in 10^`exponent` of its base unit (nF
// for -9), rounded once as valueInBaseUnit rounds.
double valueInUnit(double value, const UnitScale &scale, int exponent);

} // namespace ampertrace
