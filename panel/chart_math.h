// The trend chart's arithmetic, kept apart from the widgets so that it can be
// tested alone: where a value lands, which point the pointer is on, where the
// readout box goes, the scale ladder and the Y-axis labels.
#pragma once

#include "data_record.h"
#include "log_state.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ampertrace
{

// Chart geometry in pixels from the top left of the chart's inside.
inline constexpr int kChartZeroY = 123;          // value 0
inline constexpr int kChartPixelsPerScale = 100; // from 0 to +chartRange
inline constexpr int kChartXStep = 4;            // point i at x = 4 i
inline constexpr int kChartLineEnd = 415;        // grid lines run from x 0 to here
inline constexpr std::array<int, 8> kChartGridY{23, 48, 73, 98, 148, 173, 198, 223};
inline constexpr int kChartTickTop = 244;
inline constexpr int kChartTickBottom = 247;
inline constexpr int kChartTickCount = 100;
inline constexpr int kChartDotRadius = 2;

// X of point i (1 to 100).
constexpr int chartPointX(int i)
{
    return kChartXStep * i;
}

// Y of a value: 123 - value x 100 / chartRange, rounded halves to even.
// Values far beyond the scale are kept within a few million pixels so the
// result always fits an int; such points lie far outside the box either way.
int chartValueY(double value, std::int32_t chartRange);

// Fills plotPoints 1 to pageCount from the page window and the log (record,
// x = 4 i, y from the record's value). Nothing is written while the log is empty.
void fillPlotPoints(LogState &state);

// Number of the point nearest to pointer x: x / 4 rounded halves to even.
int nearestChartPoint(int x);

// Whether point c gives a readout: 0 < c < pageCount (the last point never does).
constexpr bool pointHasReadout(int c, int pageCount)
{
    return c > 0 && c < pageCount;
}

// Whether pointer (x, y) is over the chart: the edges themselves count as inside.
constexpr bool isOverChart(int x, int y, int insideWidth, int insideHeight)
{
    return x >= 0 && x <= insideWidth && y >= 0 && y <= insideHeight;
}

struct BoxPlace {
    int left = 0;
    int top = 0;
    friend bool operator==(const BoxPlace &, const BoxPlace &) = default;
};

// The readout box goes 3 pixels right of and below the pointer, pulled back
// left and up where it would stick out of the chart's inside.
BoxPlace placeReadoutBox(int x, int y, int boxWidth, int boxHeight, int insideWidth,
                         int insideHeight);

// The readout box text of a record: its value text followed by its unit, or
// ".OL" alone for an overload.
std::string readoutCaption(const DataRecord &record);

// The scale list's entries, largest first; it is also the zoom ladder.
inline constexpr std::array<std::string_view, 9> kScaleLadder{"4000", "2000", "1000", "400", "200",
                                                              "100",  "40",   "20",   "10"};

// Outcome of a zoom button for the scale box's current text.
struct ZoomStep {
    enum class Kind {
        AtEnd,       // already at the end of the ladder: nothing happens
        NotOnLadder, // the scale is applied again as it is
        Step,        // the box gets `text` and the scale is applied
    };
    Kind kind = Kind::NotOnLadder;
    std::string_view text;
};
ZoomStep zoomToSmallerScale(std::string_view current); // 4000 -> 2000 ... 20 -> 10
ZoomStep zoomToLargerScale(std::string_view current);  // 10 -> 20 ... 2000 -> 4000

// A scale typed or picked in the box: a positive whole number that fits
// chartRange (surrounding blanks allowed); anything else is refused.
std::optional<std::int32_t> parseScaleText(std::string_view text);

// The eight Y-axis labels, top to bottom: the full scale, three quarters, a
// half and a quarter of it, then the same negative; fractions are written with
// `decimalSeparator` ("10" gives 10, 7.5, 5, 2.5, -2.5, -5, -7.5, -10).
std::array<std::string, 8> yAxisLabels(std::int32_t chartRange,
                                       const std::string &decimalSeparator = ".");

} // namespace ampertrace
