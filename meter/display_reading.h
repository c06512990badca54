// What the families' displays show, made into one Reading: the units their
// annunciators name (each a unit decoder/unit_scale knows), the texts of each
// function, and the value, value text, full scale and bar of the digits.
#pragma once

#include "decoder/reading.h"
#include "meter/meter_family.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ampertrace::meter
{

enum class Prefix { None, Nano, Micro, Milli, Kilo, Mega };
enum class BaseUnit { Volt, Ampere, Ohm, Farad, Hertz, Percent, Celsius, Fahrenheit };

// One unit a family may show for one function, with the texts a reading of it
// carries. The functions' texts are those our own meter's table gives.
struct UnitRow {
    Function function;
    Prefix prefix;
    BaseUnit base;
    std::string_view unit; // Reading::unitText
    std::string_view functionText;
    std::string_view gridFunctionText;
    // Our own meter's function code of the same function (the panel shows the
    // diode and continuity symbols by it); -1 where it has none.
    int functionCode;
};

// Every unit of every function, as the families show them.
std::span<const UnitRow> unitRows();
// None: the families show no such unit for that function.
const UnitRow *findUnit(Function function, Prefix prefix, BaseUnit base);
const UnitRow *findUnit(Function function, std::string_view unit);

// The annunciators of an LCD that name the unit and the function.
struct Annunciators {
    bool nano = false, micro = false, milli = false, kilo = false, mega = false;
    bool volt = false, ampere = false, ohm = false, farad = false, hertz = false;
    bool percent = false, celsius = false, fahrenheit = false;
    bool diode = false; // with V: a diode test
    bool beep = false;  // with ohm: continuity
};

// The row the lit annunciators name: one unit, at most one prefix, the diode
// symbol with V only, the beep with ohm only, and a unit the function has.
// None for any other set, which no meter shows.
const UnitRow *unitOf(const Annunciators &lit);

inline bool bitSet(std::uint8_t byte, std::uint8_t bit)
{
    return (byte & bit) != 0;
}

enum class Bar {
    None,      // the family sends no bar graph: the panel's bar stays as it was
    FromValue, // the bar shows the value against the range's counts
};

// The reading of what a display shows (never none: made in place for the
// decoders, which return it as it is), `display.unit` being `row.unit`.
// `rangeCounts` is the display's counts of a range (4000 for a 3 3/4-digit
// display): with the decimal point it gives the range and the full scale. A
// value beyond it (a display with more counts) gets the full scale of its
// digits. An overload's value is the full scale, with its sign.
std::optional<Reading> readingOf(const Display &display, const UnitRow &row, int rangeCounts,
                                 Bar bar);

// The digits `counts` needs (1 for 0).
int digitCountOf(std::int32_t counts);
// `counts` with a point before its last `decimals` digits, padded with zeros
// to at least `places` digits (16 at most): (1234, 3, 4) gives "1.234", (5,
// 3, 1) ".005".
std::string pointedDigits(std::int32_t counts, int decimals, int places);

} // namespace ampertrace::meter
