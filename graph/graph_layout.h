// The graph window's controls as a table: name, place in twips, face, font and
// colour of each, in the order they are made.
#pragma once

#include "platform/widgets/control_table.h"

#include <array>
#include <span>

namespace ampertrace
{

// The window's inside, in twips.
inline constexpr int kGraphWindowWidth = 12270;
inline constexpr int kGraphWindowHeight = 8430;

// The chart box Picture1: 707 x 496 pixels at 15 twips a pixel.
inline constexpr TwipsRect kGraphChartBox{840, 600, 10605, 7440};

// Tops of the Y-axis labels: Label8(0) to Label8(7), Label6, Label8(9) to Label8(16).
inline constexpr std::array<int, 17> kGraphYLabelTops{975,  1380, 1785, 2190, 2595, 3000,
                                                      3405, 3840, 4230, 4635, 5040, 5445,
                                                      5850, 6255, 6660, 7065, 7470};

std::span<const ControlSpec> graphLayout();

} // namespace ampertrace
