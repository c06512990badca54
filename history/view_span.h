// The span of time in view and how zooming and panning move it, kept within
// the recording: pure arithmetic, for the window's wheel, keys and drags.
#pragma once

#include <cstdint>

namespace ampertrace
{

struct ViewSpan {
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;

    std::int64_t length() const { return toMs - fromMs; }
    friend bool operator==(const ViewSpan &, const ViewSpan &) = default;
};

// The shortest span a view may show.
inline constexpr std::int64_t kShortestViewMs = 10;

// The whole of a recording from `firstMs` to `lastMs`; a single moment gets
// a second around it.
ViewSpan wholeSpan(std::int64_t firstMs, std::int64_t lastMs);

// `view` moved and cut to lie within `bounds` (kept as long as it is, where it fits).
ViewSpan keepWithin(ViewSpan view, const ViewSpan &bounds);

// Zoomed by `factor` (below 1 in, above 1 out) around the moment `at`,
// which stays where it is on the screen.
ViewSpan zoomAround(const ViewSpan &view, std::int64_t at, double factor, const ViewSpan &bounds);

// Moved later by `deltaMs` (earlier when negative).
ViewSpan panBy(const ViewSpan &view, std::int64_t deltaMs, const ViewSpan &bounds);

// How long a view picked to show an event is when the view before it showed
// the whole recording.
inline constexpr std::int64_t kEventViewMs = 60000;

// The view moved to centre the moment `at`, as long as `view`; a view of the
// whole of `bounds` becomes `zoomedMs` long (or stays whole when that is
// longer), so that the moment stands out. Kept within `bounds`: near their
// ends the moment is off the centre.
ViewSpan centredOn(const ViewSpan &view, std::int64_t at, const ViewSpan &bounds,
                   std::int64_t zoomedMs = kEventViewMs);

// A live recording grew from `oldLastMs` to `newLastMs`: a view whose right
// edge was at the newest reading follows it (the whole recording stays
// whole); any other view stays where it is.
ViewSpan followNewest(const ViewSpan &view, std::int64_t oldFirstMs, std::int64_t oldLastMs,
                      std::int64_t newLastMs);

} // namespace ampertrace
