#include "decoder/bar_scale.h"

#include <charconv>
#include <system_error>

namespace ampertrace
{

std::string shortNumberText(double number, const std::string &decimalSeparator)
{
    // General format with 15 significant digits drops trailing zeros and is
    // independent of the C locale.
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 15);
    std::string text = ec == std::errc{} ? std::string(buffer, end) : std::string("0");
    if (decimalSeparator != ".") {
        const auto point = text.find('.');
        if (point != std::string::npos)
            text.replace(point, 1, decimalSeparator);
    }
    return text;
}

std::string shortNumberText(double number, char decimalSeparator)
{
    return shortNumberText(number, std::string(1, decimalSeparator));
}

std::array<std::string, 4> barScaleTexts(double fullScale, const std::string &decimalSeparator)
{
    const double quarter = fullScale / 4;
    return {shortNumberText(quarter, decimalSeparator),
            shortNumberText(fullScale / 2, decimalSeparator),
            shortNumberText(quarter * 3, decimalSeparator),
            shortNumberText(fullScale, decimalSeparator)};
}

} // namespace ampertrace
