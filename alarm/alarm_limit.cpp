#include "alarm/alarm_limit.h"

#include "decoder/value_units.h"

#include <cmath>

namespace ampertrace
{

namespace
{

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string lowerCase(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

const char *alarmBoundName(AlarmBound bound)
{
    return bound == AlarmBound::Low ? "low" : "high";
}

double AlarmLimit::deadband(AlarmBound which) const
{
    return std::fabs(bound(which)) * deadbandPercent / 100.0;
}

std::optional<std::string> quantityFromName(std::string_view name)
{
    name = trimmed(name);
    for (const char *unit : {"V", "A", "\u03A9", "Hz", "F", "\u00B0C", "%"})
        if (name == unit)
            return std::string(unit);
    const std::string lower = lowerCase(name);
    if (lower == "ohm" || lower == "ohms" || lower == "r")
        return std::string("\u03A9");
    if (lower == "hz")
        return std::string("Hz");
    if (lower == "c" || lower == "degc")
        return std::string("\u00B0C");
    if (lower == "v")
        return std::string("V");
    if (lower == "a")
        return std::string("A");
    return std::nullopt;
}

std::optional<double> parseBoundText(std::string_view text, std::string_view quantity)
{
    text = trimmed(text);
    // Ohms may be typed with their name, as no keyboard has the sign.
    std::string spelled(text);
    for (const char *name : {"ohms", "ohm", "Ohms", "Ohm"}) {
        const std::string_view n(name);
        if (spelled.size() >= n.size() &&
            spelled.compare(spelled.size() - n.size(), n.size(), n) == 0) {
            spelled.replace(spelled.size() - n.size(), n.size(), "\u03A9");
            break;
        }
    }
    return parseTypedValue(spelled, quantity);
}

bool addAlarmOption(std::string_view option, std::vector<AlarmLimit> &limits, std::string &error)
{
    const std::size_t at = option.find_first_of("<>");
    if (at == std::string_view::npos) {
        error = "an alarm is a quantity, < or >, and a bound, such as V<3.0 or A>200m";
        return false;
    }
    const std::optional<std::string> quantity = quantityFromName(option.substr(0, at));
    if (!quantity) {
        error = "unknown quantity \"" + std::string(trimmed(option.substr(0, at))) +
                "\": one of V, A, ohm, Hz, F, C, %";
        return false;
    }
    const std::string_view boundText = option.substr(at + 1);
    const std::optional<double> bound = parseBoundText(boundText, *quantity);
    if (!bound) {
        error = "\"" + std::string(trimmed(boundText)) + "\" is not a value in " + *quantity;
        return false;
    }
    AlarmLimit *limit = nullptr;
    for (AlarmLimit &existing : limits)
        if (existing.quantity == *quantity)
            limit = &existing;
    AlarmLimit merged = limit ? *limit : AlarmLimit{*quantity, {}, {}};
    (option[at] == '<' ? merged.low : merged.high) = *bound;
    if (!checkLimit(merged, error))
        return false;
    if (limit)
        *limit = merged;
    else
        limits.push_back(merged);
    return true;
}

bool checkLimit(const AlarmLimit &limit, std::string &error)
{
    if (!limit.low && !limit.high) {
        error = "a limit of " + limit.quantity + " needs a low or a high bound";
        return false;
    }
    if ((limit.low && !std::isfinite(*limit.low)) || (limit.high && !std::isfinite(*limit.high))) {
        error = "a bound of " + limit.quantity + " is not a number";
        return false;
    }
    if (limit.low && limit.high && !(*limit.low < *limit.high)) {
        error = "the low bound of " + limit.quantity + " (" +
                valueWithUnit(*limit.low, limit.quantity) + ") is not below its high bound (" +
                valueWithUnit(*limit.high, limit.quantity) + ")";
        return false;
    }
    if (!(limit.deadbandPercent >= 0 && limit.deadbandPercent <= 100)) {
        error = "a deadband is from 0 to 100 percent";
        return false;
    }
    return true;
}

std::string boundText(double value, std::string_view quantity)
{
    std::string text = valueWithUnit(value, quantity);
    // "3.0000 V" reads better as "3 V": trailing zeros say nothing here.
    const std::size_t space = text.find(' ');
    const std::size_t point = text.find('.');
    if (point != std::string::npos && point < space) {
        std::size_t end = space;
        while (end > point + 1 && text[end - 1] == '0')
            --end;
        if (end == point + 1)
            --end;
        text.erase(end, space - end);
    }
    return text;
}

std::string limitText(const AlarmLimit &limit)
{
    std::string text;
    if (limit.low)
        text = limit.quantity + " < " + boundText(*limit.low, limit.quantity);
    if (limit.high)
        text += (text.empty() ? "" : " or ") + limit.quantity + " > " +
                boundText(*limit.high, limit.quantity);
    if (!text.empty())
        return text;
    return limit.quantity;
}

} // namespace ampertrace
