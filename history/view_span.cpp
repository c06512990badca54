#include "history/view_span.h"

#include <algorithm>
#include <cmath>

namespace ampertrace
{

ViewSpan wholeSpan(std::int64_t firstMs, std::int64_t lastMs)
{
    if (lastMs - firstMs < 1000)
        return {firstMs - 500, std::max(lastMs, firstMs) + 500};
    return {firstMs, lastMs};
}

ViewSpan keepWithin(ViewSpan view, const ViewSpan &bounds)
{
    const std::int64_t length =
        std::clamp(view.length(), kShortestViewMs, std::max(kShortestViewMs, bounds.length()));
    if (length >= bounds.length())
        return bounds;
    view.fromMs = std::clamp(view.fromMs, bounds.fromMs, bounds.toMs - length);
    view.toMs = view.fromMs + length;
    return view;
}

ViewSpan zoomAround(const ViewSpan &view, std::int64_t at, double factor, const ViewSpan &bounds)
{
    const auto length = static_cast<double>(view.length());
    const double newLength = std::max(static_cast<double>(kShortestViewMs), length * factor);
    // `at` keeps its share of the span on either side.
    const double share = length > 0 ? static_cast<double>(at - view.fromMs) / length : 0.5;
    const auto from = at - std::llround(newLength * share);
    return keepWithin({from, from + std::llround(newLength)}, bounds);
}

ViewSpan panBy(const ViewSpan &view, std::int64_t deltaMs, const ViewSpan &bounds)
{
    return keepWithin({view.fromMs + deltaMs, view.toMs + deltaMs}, bounds);
}

ViewSpan centredOn(const ViewSpan &view, std::int64_t at, const ViewSpan &bounds,
                   std::int64_t zoomedMs)
{
    const std::int64_t length = view.length() >= bounds.length() ? zoomedMs : view.length();
    const std::int64_t from = at - length / 2;
    return keepWithin({from, from + length}, bounds);
}

ViewSpan followNewest(const ViewSpan &view, std::int64_t oldFirstMs, std::int64_t oldLastMs,
                      std::int64_t newLastMs)
{
    if (view.toMs < oldLastMs || newLastMs <= oldLastMs)
        return view;
    if (view.fromMs <= oldFirstMs)
        return wholeSpan(oldFirstMs, newLastMs);
    return {view.fromMs + (newLastMs - oldLastMs), view.toMs + (newLastMs - oldLastMs)};
}

} // namespace ampertrace
