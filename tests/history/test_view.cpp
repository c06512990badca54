// The view's arithmetic (zoom around a moment, pan, keep within the
// recording, follow a live one, centre an event) and value limits as a user types them.
#include "decoder/value_units.h"
#include "history/view_span.h"

#include <gtest/gtest.h>

namespace ampertrace
{
namespace
{

const ViewSpan kBounds{100000, 200000};

TEST(ViewSpanArithmetic, ZoomKeepsTheMomentWhereItIsAndStaysWithinTheRecording)
{
    // Zoomed in around a moment at a quarter of the view: still at a quarter.
    const ViewSpan zoomed = zoomAround({120000, 160000}, 130000, 0.5, kBounds);
    EXPECT_EQ(zoomed, (ViewSpan{125000, 145000}));
    // Out beyond the recording: the whole of it, never more.
    EXPECT_EQ(zoomAround({120000, 160000}, 130000, 4, kBounds), kBounds);
    // Out near an edge: pushed back inside, its length kept.
    EXPECT_EQ(zoomAround({100000, 110000}, 100000, 2, kBounds), (ViewSpan{100000, 120000}));
    // In no further than the shortest view.
    EXPECT_EQ(zoomAround({150000, 150020}, 150010, 0.01, kBounds).length(), kShortestViewMs);
    // Panned beyond either end: stopped at it.
    EXPECT_EQ(panBy({120000, 160000}, 50000, kBounds), (ViewSpan{160000, 200000}));
    EXPECT_EQ(panBy({120000, 160000}, -50000, kBounds), (ViewSpan{100000, 140000}));
    EXPECT_EQ(panBy({120000, 160000}, 1000, kBounds), (ViewSpan{121000, 161000}));
    // A single reading: a second around it.
    EXPECT_EQ(wholeSpan(5000, 5000), (ViewSpan{4500, 5500}));
}

TEST(ViewSpanArithmetic, AViewAtTheNewestReadingFollowsIt)
{
    // The whole recording stays whole.
    EXPECT_EQ(followNewest({1000, 9000}, 1000, 9000, 9500), (ViewSpan{1000, 9500}));
    // The right edge at the newest reading: moved along.
    EXPECT_EQ(followNewest({5000, 9000}, 1000, 9000, 9500), (ViewSpan{5500, 9500}));
    // Elsewhere: left where it is.
    EXPECT_EQ(followNewest({3000, 8000}, 1000, 9000, 9500), (ViewSpan{3000, 8000}));
    EXPECT_EQ(followNewest({5000, 9000}, 1000, 9000, 9000), (ViewSpan{5000, 9000}));
}

TEST(ViewSpanArithmetic, AnEventPickedIsCentredAtTheZoomInForceOrAMinuteOutOfTheWhole)
{
    const struct {
        const char *what;
        ViewSpan view;
        std::int64_t at;
        ViewSpan bounds;
        ViewSpan centred;
    } cases[] = {
        {"zoomed in: the zoom is kept", {120000, 130000}, 170000, kBounds, {165000, 175000}},
        {"the whole in view: a minute around it", kBounds, 150000, kBounds, {120000, 180000}},
        {"near the start: the view stops at it",
         {150000, 160000},
         101000,
         kBounds,
         {100000, 110000}},
        {"after the end (the port lost last): the view ends there",
         {150000, 160000},
         250000,
         kBounds,
         {190000, 200000}},
        {"a recording shorter than a minute stays whole",
         {1000, 31000},
         9000,
         {1000, 31000},
         {1000, 31000}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(centredOn(c.view, c.at, c.bounds), c.centred) << c.what;
}

TEST(TypedValues, NumbersWithOrWithoutPrefixAndUnit)
{
    struct Case {
        const char *text;
        const char *quantity;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"0.15", "V", 0.15},           {"150 mV", "V", 0.15},
        {"150m", "V", 0.15},           {"1.5 V", "V", 1.5},
        {" -2,5 ", "V", -2.5},         {"2k", "\u03A9", 2000},
        {"4.7 uF", "F", 4.7e-6},       {"4.7 \u00B5F", "F", 4.7e-6},
        {"1e-3", "A", 0.001},          {"25", "\u00B0C", 25},
        {"25 \u00B0C", "\u00B0C", 25}, {"25 m", "\u00B0C", std::nullopt},
        {"150 mA", "V", std::nullopt}, {"abc", "V", std::nullopt},
        {"", "V", std::nullopt},       {"1.5 VV", "V", std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<double> parsed = parseTypedValue(c.text, c.quantity);
        ASSERT_EQ(parsed.has_value(), c.value.has_value()) << c.text;
        if (c.value) {
            EXPECT_DOUBLE_EQ(*parsed, *c.value) << c.text;
        }
    }
}

} // namespace
} // namespace ampertrace
