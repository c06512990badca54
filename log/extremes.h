// MIN and MAX of the readings since start-up or the panel's RESET: varmin and
// varmax, kept in the base unit of one quantity so that readings of
// different ranges compare by what they measure (150 mV is less than 1.5 V).
#pragma once

#include "log/log_state.h"

#include <string_view>

namespace ampertrace
{

struct ExtremesChange {
    bool min = false; // varmin took the reading
    bool max = false; // varmax took the reading
};

// Takes a reading of `value`, in the base unit of `quantity`, into varmin and
// varmax. The first reading after start-up or RESET sets both, and so does
// the first reading of another quantity (volts after ohms): its extremes
// start again. Otherwise each moves only for a reading strictly beyond it.
// The number counts, whatever the text shows: an overload takes part with
// the number it carries.
ExtremesChange keepExtremes(LogState &state, double value, std::string_view quantity);

} // namespace ampertrace
