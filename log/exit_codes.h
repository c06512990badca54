// Exit statuses of both programs, ampertrace and ampertrace-cli, so that the
// same failure ends either with the same status.
#pragma once

namespace ampertrace
{

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1; // bad input, an unreadable file, a failed write
inline constexpr int kExitUsage = 2;   // unknown command or option, options that cannot be used
inline constexpr int kExitOptionsRefused = kExitUsage; // credentials or an address refused at start
inline constexpr int kExitNoMeter = 3;      // no bridge, or it cannot be opened
inline constexpr int kExitNoDisplay = 3;    // the program: no display to open its window on
inline constexpr int kExitOutputFailed = 4; // the recorder: an output cannot be written

} // namespace ampertrace
