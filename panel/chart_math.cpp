#include "chart_math.h"

#include "bar_scale.h"
#include "rounding.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace ampertrace
{

int chartValueY(double value, std::int32_t chartRange)
{
    const double y = roundHalfEven(kChartZeroY - value * kChartPixelsPerScale / chartRange);
    constexpr double kFarAway = 4.0e6;
    return static_cast<int>(std::clamp(y, -kFarAway, kFarAway));
}

void fillPlotPoints(LogState &state)
{
    if (state.log.recordCount() <= 0)
        return;
    for (std::int32_t i = 1; i <= state.page.pageCount; ++i) {
        PlotPoint &point = state.plotPoints[i];
        point.record = state.page.pageFirst + i - 1;
        point.x = chartPointX(i);
        point.y = chartValueY(state.log.record(point.record).value, state.chartRange);
    }
}

int nearestChartPoint(int x)
{
    return static_cast<int>(roundHalfEven(static_cast<double>(x) / kChartXStep));
}

BoxPlace placeReadoutBox(int x, int y, int boxWidth, int boxHeight, int insideWidth,
                         int insideHeight)
{
    BoxPlace place{x + 3, y + 3};
    if (place.left + boxWidth > insideWidth)
        place.left = insideWidth - boxWidth;
    if (place.top + boxHeight > insideHeight)
        place.top = insideHeight - boxHeight;
    return place;
}

std::string readoutCaption(const DataRecord &record)
{
    if (record.data == ".OL")
        return record.data;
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

std::array<std::string, 8> yAxisLabels(std::int32_t chartRange, const std::string &decimalSeparator)
{
    const double full = chartRange;
    const double quarter = full / 4;
    const std::array<double, 4> positive{full, quarter * 3, full / 2, quarter};
    std::array<std::string, 8> labels;
    for (std::size_t i = 0; i < positive.size(); ++i) {
        labels[i] = shortNumberText(positive[i], decimalSeparator);
        labels[7 - i] = shortNumberText(-positive[i], decimalSeparator);
    }
    return labels;
}

} // namespace ampertrace
