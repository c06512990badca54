#include "log/extremes.h"

namespace ampertrace
{

ExtremesChange keepExtremes(LogState &state, double value, std::string_view quantity)
{
    if (state.varmin == kExtremeNotSet || state.varmax == kExtremeNotSet ||
        state.extremesQuantity != quantity) {
        state.varmin = value;
        state.varmax = value;
        state.extremesQuantity = quantity;
        return {true, true};
    }
    ExtremesChange change;
    if (value < state.varmin) {
        state.varmin = value;
        change.min = true;
    }
    if (value > state.varmax) {
        state.varmax = value;
        change.max = true;
    }
    return change;
}

} // namespace ampertrace
