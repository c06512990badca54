// The value axis: limits that fit the readings in view (or that the user
// typed), round ticks between them, and their texts in the prefixed unit.
#pragma once

#include "decoder/value_units.h"

#include <string>
#include <vector>

namespace ampertrace
{

struct ValueRange {
    double low = 0;
    double high = 1;
};

// The axis for readings from `smallest` to `largest` (base unit): a little
// room above and below; a single value gets a range around it.
ValueRange fitValueRange(double smallest, double largest);

struct ValueTick {
    double value = 0;  // base unit
    std::string label; // in the prefixed unit, without the unit
};

struct ValueAxis {
    ValueRange range;
    SiPrefix prefix;
    std::string unit; // the prefixed unit: "mV"
    std::vector<ValueTick> ticks;
};

// Round ticks (1, 2 or 5 times a power of ten) at least `minSpacingPx`
// apart over `heightPx`, labelled in the prefix chosen for the range.
ValueAxis valueAxis(const ValueRange &range, std::string_view quantity, int heightPx,
                    int minSpacingPx = 28);

// The pixel row of `value` between `top` (range.high) and `bottom` (range.low).
double valueToY(double value, const ValueRange &range, double top, double bottom);
// The value at pixel row `y`.
double yToValue(double y, const ValueRange &range, double top, double bottom);

} // namespace ampertrace
