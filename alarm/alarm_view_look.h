// The colours of alarms, the same on the meter panel, in the data grid and
// in the Alarms window. Never the only sign: each goes with a text or a mark.
#pragma once

#include <QRgb>

namespace ampertrace
{

// Beyond a bound: the readout's digits, the box of an alarm waiting to be
// acknowledged (white text on it), the grid's sign.
inline constexpr QRgb kAlarmRed = 0xFFC00000;
inline constexpr QRgb kAlarmOnRed = 0xFFFFFFFF;
// Back within its bound, not acknowledged yet: the readout's digits (dark
// enough to read on the display), and the box (dark text on it).
inline constexpr QRgb kAlarmClearedDigits = 0xFFB35C00;
inline constexpr QRgb kAlarmCleared = 0xFFF2A31B;
inline constexpr QRgb kAlarmOnCleared = 0xFF1E232B;
// Acknowledged and still beyond its bound: red text in a red frame, light
// enough to read on the panel's dark band.
inline constexpr QRgb kAlarmAcknowledged = 0xFFFF8080;
// The grid's row of the reading that raised an alarm still waiting.
inline constexpr QRgb kAlarmRowBackground = 0xFFFFD0D0;

} // namespace ampertrace
