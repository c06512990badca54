// One flat JSON object read back, as the alarms' JSON is written: its
// fields, each null, true or false, a number or a string, nothing nested.
// Standard C++ only, so that the history's core and the command-line tool
// read it without a toolkit.
#pragma once

#include <charconv>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ampertrace
{

// A number as it is written, read as the field needs it: a view into the
// text the object was read from.
struct JsonNumberText {
    std::string_view text;
};
using FlatJsonValue = std::variant<std::nullptr_t, bool, JsonNumberText, std::string>;
using FlatJsonObject = std::map<std::string, FlatJsonValue, std::less<>>;

// Every field of the object, or none when `text` is not one flat object with
// nothing after it (cut short, a nested value, a name given twice). Its
// numbers refer to `text`, which must outlive them.
std::optional<FlatJsonObject> parseFlatJsonObject(std::string_view text);

// A field, or none; a field's text, or none when it is missing or no text.
const FlatJsonValue *jsonField(const FlatJsonObject &fields, std::string_view name);
const std::string *jsonText(const FlatJsonObject &fields, std::string_view name);
// A number that a double holds (finite), or none.
std::optional<double> jsonDouble(const FlatJsonValue &v);
// A whole number in the range of `Integer`, or none.
template <typename Integer> std::optional<Integer> jsonInteger(const FlatJsonValue &v)
{
    const JsonNumberText *n = std::get_if<JsonNumberText>(&v);
    if (!n)
        return std::nullopt;
    Integer value = 0;
    const auto [end, error] =
        std::from_chars(n->text.data(), n->text.data() + n->text.size(), value);
    if (error != std::errc() || end != n->text.data() + n->text.size())
        return std::nullopt; // a fraction, an exponent, or out of range
    return value;
}

} // namespace ampertrace
