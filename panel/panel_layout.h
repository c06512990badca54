// The meter panel's controls as a table: name, place in twips, face, font and
// colour of each, in the order they are made (later ones lie on top).
#pragma once

#include "platform/widgets/control_table.h"

#include <array>
#include <span>

namespace ampertrace
{

// Tops of the Y-axis numbers Label8(0) to Label8(7), level with the grid lines.
inline constexpr std::array<int, 8> kPanelYLabelTops{4700, 5090, 5455, 5840,
                                                     6580, 6960, 7330, 7710};

// The chart box Picture1Border; the trend chart fills its inside.
inline constexpr TwipsRect kPanelChartBox{600, 4440, 6135, 3735};

std::span<const ControlSpec> panelLayout();

} // namespace ampertrace
