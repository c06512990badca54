// The meter's function and range table: which function a frame's codes and
// flags select, and the texts, decimal position and full scale of its range.
#pragma once

#include "decoder/reading.h"

#include <string_view>

namespace ampertrace
{

struct RangeRow {
    std::string_view gridFunctionText;
    std::string_view rangeText;
    std::string_view unitText;
    int decimals;
    double fullScale;
};

struct FunctionSelection {
    OptionalText functionText;     // none: the frame names no function
    const RangeRow *row = nullptr; // none: no range row for this code and range
};

FunctionSelection selectFunction(int functionCode, int rangeCode, bool frequencyFlag, bool dutyFlag,
                                 bool altCurrentFlag);

// Fills functionText, gridFunctionText, rangeText, unitText, decimals,
// fullScale, value (scaled and clamped, unsigned) and overRange of a reading
// whose codes, flags and digitValue are set.
void applyFunctionTable(Reading &reading);

} // namespace ampertrace
