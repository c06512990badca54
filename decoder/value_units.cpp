#include "decoder/value_units.h"

#include <array>
#include <charconv>
#include <cmath>

namespace ampertrace
{

namespace
{

constexpr std::array<SiPrefix, 7> kPrefixes{{
    {-9, "n"},
    {-6, "\u00B5"},
    {-3, "m"},
    {0, ""},
    {3, "k"},
    {6, "M"},
    {9, "G"},
}};

double powerOfTen(int exponent)
{
    double power = 1;
    for (int i = 0; i < (exponent < 0 ? -exponent : exponent); ++i)
        power *= 10;
    return exponent < 0 ? 1 / power : power;
}

} // namespace

bool takesPrefixes(std::string_view quantity)
{
    return quantity == "V" || quantity == "A" || quantity == "\u03A9" || quantity == "F" ||
           quantity == "Hz" || quantity == "W";
}

SiPrefix prefixOf(int exponent)
{
    for (const SiPrefix &prefix : kPrefixes)
        if (prefix.exponent == exponent)
            return prefix;
    return kPrefixes[3];
}

SiPrefix choosePrefix(double largest, std::string_view quantity)
{
    largest = std::fabs(largest);
    if (!takesPrefixes(quantity) || largest == 0 || !std::isfinite(largest))
        return kPrefixes[3];
    // The largest prefix that still leaves at least 1 before the point; a
    // hair of rounding below a power of a thousand counts as reaching it.
    SiPrefix chosen = kPrefixes.front();
    for (const SiPrefix &prefix : kPrefixes)
        if (largest >= powerOfTen(prefix.exponent) * (1 - 1e-12))
            chosen = prefix;
    return chosen;
}

double inPrefixUnit(double value, const SiPrefix &prefix)
{
    // Multiplying by 1000 (not dividing by 0.001) keeps 0.15 V at 150 mV exactly.
    return prefix.exponent <= 0 ? value * powerOfTen(-prefix.exponent)
                                : value / powerOfTen(prefix.exponent);
}

std::string fixedText(double value, int decimals)
{
    if (decimals < 0)
        decimals = 0;
    char buffer[64];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return "?";
    std::string text(buffer, result.ptr);
    // "-0.00" is a zero.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return text;
}

std::string valueWithUnit(double value, std::string_view quantity)
{
    const SiPrefix prefix = choosePrefix(value, quantity);
    const double shown = inPrefixUnit(value, prefix);
    const double magnitude = std::fabs(shown);
    // Five significant digits, as the meter's display has.
    int decimals = 4;
    if (magnitude >= 10000)
        decimals = 0;
    else if (magnitude >= 1000)
        decimals = 1;
    else if (magnitude >= 100)
        decimals = 2;
    else if (magnitude >= 10)
        decimals = 3;
    std::string text = fixedText(shown, decimals);
    text += ' ';
    text += prefix.text;
    text += quantity;
    return text;
}

std::optional<double> parseTypedValue(std::string_view text, std::string_view quantity)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // A decimal comma is taken as a point.
    std::string number;
    std::size_t at = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')
            number += c;
        else if (c == ',')
            number += '.';
        else
            break;
    }
    double value = 0;
    const auto [end, failed] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || failed != std::errc() || end != number.data() + number.size() ||
        !std::isfinite(value))
        return std::nullopt;
    std::string_view rest = text.substr(at);
    while (!rest.empty() && blank(rest.front()))
        rest.remove_prefix(1);
    if (rest.empty() || rest == quantity)
        return value;
    SiPrefix prefix = kPrefixes[3];
    bool found = false;
    for (const SiPrefix &p : kPrefixes)
        if (!p.text.empty() && rest.substr(0, p.text.size()) == p.text) {
            prefix = p;
            found = true;
            rest.remove_prefix(p.text.size());
            break;
        }
    if (!found && rest.front() == 'u') { // "u" for micro, as the meter's table writes it
        prefix = kPrefixes[1];
        found = true;
        rest.remove_prefix(1);
    }
    if (!found || !takesPrefixes(quantity) || (!rest.empty() && rest != quantity))
        return std::nullopt;
    return prefix.exponent >= 0 ? value * powerOfTen(prefix.exponent)
                                : value / powerOfTen(-prefix.exponent);
}

} // namespace ampertrace
