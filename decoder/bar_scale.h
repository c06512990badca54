// The four numbers under the bar graph: a quarter, a half, three quarters and
// the whole of the bar's full scale.
#pragma once

#include <array>
#include <string>

namespace ampertrace
{

// Shortest decimal text of `number` with at most 15 significant digits and no
// trailing zeros, using `decimalSeparator` in place of the full stop.
std::string shortNumberText(double number, char decimalSeparator = '.');

// Same, for a separator that is not a single byte (UTF-8 text).
std::string shortNumberText(double number, const std::string &decimalSeparator);

std::array<std::string, 4> barScaleTexts(double fullScale,
                                         const std::string &decimalSeparator = ".");

} // namespace ampertrace
