// Control places are laid out in twips (1/1440 inch); the screen wants pixels.
#pragma once

#include <cmath>

namespace ampertrace
{

// Pixels for `twips` at `dotsPerInch` (15 twips per pixel at 96 dpi).
inline int twipsToPixels(int twips, int dotsPerInch)
{
    return static_cast<int>(std::lround(static_cast<double>(twips) * dotsPerInch / 1440.0));
}

} // namespace ampertrace
