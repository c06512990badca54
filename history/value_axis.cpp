#include "history/value_axis.h"

#include <algorithm>
#include <cmath>

namespace ampertrace
{

ValueRange fitValueRange(double smallest, double largest)
{
    if (!std::isfinite(smallest) || !std::isfinite(largest) || smallest > largest)
        return {0, 1};
    if (smallest == largest) {
        const double around = smallest == 0 ? 1 : std::fabs(smallest) * 0.1;
        return {smallest - around, largest + around};
    }
    const double room = (largest - smallest) * 0.05;
    return {smallest - room, largest + room};
}

namespace
{

// The round step (1, 2 or 5 times a power of ten) of at least `least`.
double roundStep(double least)
{
    const double power = std::pow(10.0, std::floor(std::log10(least)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= least * (1 - 1e-9))
            return m * power;
    return 10 * power;
}

} // namespace

ValueAxis valueAxis(const ValueRange &range, std::string_view quantity, int heightPx,
                    int minSpacingPx)
{
    ValueAxis axis;
    axis.range = range;
    const double largest = std::max(std::fabs(range.low), std::fabs(range.high));
    axis.prefix = choosePrefix(largest, quantity);
    axis.unit = std::string(axis.prefix.text) + std::string(quantity);
    const double span = range.high - range.low;
    if (!(span > 0) || heightPx <= 0)
        return axis;
    const double most = std::max(1.0, static_cast<double>(heightPx) / std::max(1, minSpacingPx));
    // The step in the prefixed unit, so that its decimals are those shown.
    const double shownSpan = inPrefixUnit(span, axis.prefix);
    const double step = roundStep(shownSpan / most);
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    const double low = inPrefixUnit(range.low, axis.prefix);
    const double high = inPrefixUnit(range.high, axis.prefix);
    const double scale = inPrefixUnit(1.0, axis.prefix); // prefixed units per base unit
    for (double k = std::ceil(low / step - 1e-9); k * step <= high + step * 1e-9; k += 1) {
        const double shown = k * step;
        axis.ticks.push_back({shown / scale, fixedText(shown, decimals)});
        if (axis.ticks.size() > 200)
            break;
    }
    return axis;
}

double valueToY(double value, const ValueRange &range, double top, double bottom)
{
    const double span = range.high - range.low;
    if (!(span > 0))
        return (top + bottom) / 2;
    return bottom - (value - range.low) / span * (bottom - top);
}

double yToValue(double y, const ValueRange &range, double top, double bottom)
{
    if (bottom == top)
        return range.low;
    return range.low + (bottom - y) / (bottom - top) * (range.high - range.low);
}

} // namespace ampertrace
