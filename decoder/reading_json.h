// A decoded reading as one line of JSON.
#pragma once

#include "decoder/reading.h"
#include "decoder/unit_scale.h"

#include <string>
#include <string_view>

namespace ampertrace
{

// Shortest text that reads back as exactly `number`.
std::string jsonNumber(double number);
// `text` as a JSON string, quotes included; UTF-8 passes through unchanged.
std::string jsonString(std::string_view text);

// Which overload a reading is, as JSON: false for none (as before there
// were two), "positive" or "negative" for an overload, so that a consumer
// that only asks whether it is one still reads it right.
std::string overloadJson(Overload overload);

// One object: every field of the reading under its own name (texts and bar
// that are none as null), then "barScale", the bar's four scale numbers.
// lowBatteryFlag, which only other meter families set, is left out: the
// objects of our own meter's frames stay as they are.
std::string readingJson(const Reading &reading);

} // namespace ampertrace
