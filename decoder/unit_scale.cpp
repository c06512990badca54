#include "decoder/unit_scale.h"

#include <array>
#include <cmath>

namespace ampertrace
{

namespace
{

struct Prefix {
    std::string_view text;
    int exponent;
};

// The prefixes the range table uses ("u" for micro), and the sign µ.
constexpr std::array<Prefix, 6> kPrefixes{{
    {"n", -9},
    {"u", -6},
    {"\u00B5", -6},
    {"m", -3},
    {"k", 3},
    {"M", 6},
}};

constexpr std::array<std::string_view, 5> kBaseUnits{"V", "A", "\u03A9", "F", "Hz"};

bool isBaseUnit(std::string_view unit)
{
    for (const std::string_view base : kBaseUnits)
        if (unit == base)
            return true;
    return false;
}

// 10^n for 0 <= n <= 22, each exactly representable as a double.
double powerOfTen(int n)
{
    double power = 1;
    for (int i = 0; i < n; ++i)
        power *= 10;
    return power;
}

// x times 10^n in one correctly rounded step.
double scaled(double x, int n)
{
    return n >= 0 ? x * powerOfTen(n) : x / powerOfTen(-n);
}

} // namespace

UnitScale unitScale(std::string_view unit)
{
    if (isBaseUnit(unit))
        return {unit, 0};
    for (const Prefix &prefix : kPrefixes) {
        if (unit.size() > prefix.text.size() && unit.substr(0, prefix.text.size()) == prefix.text &&
            isBaseUnit(unit.substr(prefix.text.size())))
            return {unit.substr(prefix.text.size()), prefix.exponent};
    }
    return {unit, 0};
}

double valueInUnit(double value, const UnitScale &scale, int exponent)
{
    // A range shows at most four decimals. Counted in ten-thousandths of the
    // unit the value is a whole number, which one scaling step then turns
    // into the unit asked for, rounded once: the same amount from any range
    // comes out as the same double.
    const double tenThousandths = std::round(std::fabs(value) * 1e4);
    const double magnitude = scaled(tenThousandths, scale.exponent - 4 - exponent);
    return value < 0 ? -magnitude : magnitude;
}

double valueInBaseUnit(double value, const UnitScale &scale)
{
    return valueInUnit(value, scale, 0);
}

Overload overloadOf(bool overload, double value)
{
    if (!overload)
        return Overload::None;
    return std::signbit(value) ? Overload::Negative : Overload::Positive;
}

std::string_view overloadName(Overload overload)
{
    switch (overload) {
    case Overload::None:
        break;
    case Overload::Positive:
        return "positive";
    case Overload::Negative:
        return "negative";
    }
    return {};
}

bool isKnownQuantity(std::string_view quantity)
{
    return isBaseUnit(quantity) || quantity == "\u00B0C" || quantity == "\u00B0F" ||
           quantity == "%";
}

BaseValue baseValueOf(double value, std::string_view unit, bool overload)
{
    const UnitScale scale = unitScale(unit);
    if (!isKnownQuantity(scale.quantity))
        return {{}, std::nullopt, overloadOf(overload, value)};
    if (overload)
        return {scale.quantity, std::nullopt, overloadOf(overload, value)};
    return {scale.quantity, valueInBaseUnit(value, scale), Overload::None};
}

} // namespace ampertrace
