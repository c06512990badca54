// Frames as hex text: 28 hex digits a line, blanks anywhere ignored.
#pragma once

#include "decoder/meter_frame.h"

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ampertrace
{

// Parses one line. On failure returns nothing and, when `error` is given,
// says what is wrong with the line (without a line number).
std::optional<MeterFrame> parseHexFrame(std::string_view line, std::string *error = nullptr);

// "12 34 ..." style: 14 two-digit upper-case hex numbers separated by blanks.
std::string formatHexFrame(const MeterFrame &frame);

// Reads every line of `in`; lines that are blank are skipped. On the first
// malformed line returns false with `error` naming its line number (from 1);
// `frames` then holds nothing.
bool readHexFrames(std::istream &in, std::vector<MeterFrame> &frames, std::string &error);

} // namespace ampertrace
