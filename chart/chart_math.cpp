#include "chart/chart_math.h"

#include "decoder/bar_scale.h"
#include "decoder/rounding.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace ampertrace
{

int chartValueY(const ChartGeometry &chart, double value, std::int32_t chartRange)
{
    const double y = roundHalfEven(chart.zeroY - value * chart.pixelsPerScale / chartRange);
    constexpr double kFarAway = 4.0e6;
    return static_cast<int>(std::clamp(y, -kFarAway, kFarAway));
}

std::optional<double> valueInPageUnit(const DataRecord &record, const UnitScale &pageUnit)
{
    const UnitScale unit = unitScale(record.unit);
    if (unit.quantity != pageUnit.quantity)
        return std::nullopt;
    if (unit.exponent == pageUnit.exponent)
        return record.value;
    // The page's unit taken as the base: the record's unit is 10^(difference)
    // of it, and the value is scaled from its decimal digits in one rounding.
    return valueInBaseUnit(record.value,
                           UnitScale{pageUnit.quantity, unit.exponent - pageUnit.exponent});
}

std::int32_t fillPlotPoints(const LogState &state, const ChartGeometry &chart, PlotPoints &points)
{
    if (state.log.recordCount() <= 0)
        return 0;
    const std::int32_t count = state.page.pageCount;
    if (count < 1)
        return count;
    const UnitScale pageUnit = unitScale(state.log.record(state.page.pageFirst + count - 1).unit);
    for (std::int32_t i = 1; i <= count; ++i) {
        PlotPoint &point = points[i];
        const std::int32_t number = state.page.pageFirst + i - 1;
        const std::optional<double> value = valueInPageUnit(state.log.record(number), pageUnit);
        point.record = value ? number : 0;
        point.x = chartPointX(chart, i);
        point.y = value ? chartValueY(chart, *value, state.chartRange) : chart.zeroY;
    }
    return count;
}

int nearestChartPoint(const ChartGeometry &chart, double x)
{
    return static_cast<int>(roundHalfEven(x / chart.xStep));
}

BoxPlace placeReadoutBox(int x, int y, int boxWidth, int boxHeight, int insideWidth,
                         int insideHeight)
{
    return {keepInside(x + 3, boxWidth, insideWidth), keepInside(y + 3, boxHeight, insideHeight)};
}

std::string readoutCaption(const DataRecord &record)
{
    if (record.data == ".OL")
        return record.data;
    return valueWithUnit(record);
}

std::string valueWithUnit(const DataRecord &record)
{
    return record.data + record.unit;
}

namespace
{

std::optional<std::size_t> ladderIndex(std::string_view text)
{
    const auto it = std::find(kScaleLadder.begin(), kScaleLadder.end(), text);
    if (it == kScaleLadder.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - kScaleLadder.begin());
}

} // namespace

ZoomStep zoomToSmallerScale(std::string_view current)
{
    const auto index = ladderIndex(current);
    if (!index)
        return {ZoomStep::Kind::NotOnLadder, current};
    if (*index + 1 == kScaleLadder.size())
        return {ZoomStep::Kind::AtEnd, current};
    return {ZoomStep::Kind::Step, kScaleLadder[*index + 1]};
}

ZoomStep zoomToLargerScale(std::string_view current)
{
    const auto index = ladderIndex(current);
    if (!index)
        return {ZoomStep::Kind::NotOnLadder, current};
    if (*index == 0)
        return {ZoomStep::Kind::AtEnd, current};
    return {ZoomStep::Kind::Step, kScaleLadder[*index - 1]};
}

std::optional<std::int32_t> parseScaleText(std::string_view text)
{
    const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;

    std::int64_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + (c - '0');
        if (number > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
    }
    if (number < 1)
        return std::nullopt;
    return static_cast<std::int32_t>(number);
}

std::vector<std::string> yAxisLabels(const ChartGeometry &chart, std::int32_t chartRange,
                                     const std::string &decimalSeparator)
{
    // R (steps - k) / steps for a power-of-two number of steps is exact in a
    // double, the same number as (R / 8) 7, (R / 4) 3 and so on.
    const auto steps = static_cast<std::size_t>(chart.labelSteps);
    std::vector<std::string> labels(2 * steps);
    for (std::size_t k = 0; k < steps; ++k) {
        const double value =
            static_cast<double>(chartRange) * static_cast<double>(steps - k) / chart.labelSteps;
        labels[k] = shortNumberText(value, decimalSeparator);
        labels[2 * steps - 1 - k] = shortNumberText(-value, decimalSeparator);
    }
    return labels;
}

} // namespace ampertrace
