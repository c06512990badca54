// The charts' arithmetic for the panel's trend chart and the graph window's
// chart: value to pixel, the page's points in the unit of its newest reading,
// the order of dots and lines, nearest point, readout boxes, scale ladder,
// typed scales and the Y-axis labels.
#include "chart/chart_math.h"

#include "tests/support/frame_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ampertrace
{
namespace
{

// The panel grid puts zero at y 123 and full scale 100 pixels above it, so y = 123 − 100 × value /
// range, with ties rounded to the even integer. For example, 2 at scale 400 gives 122.5, which
// becomes 122, and 6 gives 121.5, which also becomes 122. Values beyond the scale are not clamped
// to the grid, so 500 at 400 lands at −2.
TEST(ChartValueY, MapsTheScaleOntoThePanelsGridAndRoundsHalvesToEven)
{
    struct Case {
        double value;
        std::int32_t range;
        int y;
    };
    const Case cases[] = {
        {400, 400, 23},       {300, 400, 48},   {200, 400, 73},   {100, 400, 98},
        {0, 400, 123},        {-100, 400, 148}, {-400, 400, 223}, {500, 400, -2},
        {-500, 400, 248},     {10, 10, 23},     {-7.5, 10, 198},  {2, 400, 122}, // 122.5 -> 122
        {6, 400, 122},                                                           // 121.5 -> 122
        {-2, 400, 124},                                                          // 123.5 -> 124
        {-6, 400, 124},                                                          // 124.5 -> 124
        {1, 400, 123},                                                           // 122.75 -> 123
        {99999, 1, -4000000}, // far beyond the box, still an int
    };
    // For 99999 at scale 1 the plain formula would give 123 − 9,999,900, but the expected
    // −4,000,000 shows that results that far out are limited rather than following the formula.
    for (const Case &c : cases)
        EXPECT_EQ(chartValueY(kPanelChart, c.value, c.range), c.y)
            << c.value << " at scale " << c.range;
}

// On the graph window zero sits at y 247 and full scale is 216 pixels higher, at 31. So 12.5 at
// scale 100 gives 247 − 27 = 220, and 0.25 at scale 108 gives 247 − 0.5 = 246.5, which rounds to
// the even 246.
TEST(ChartValueY, MapsTheScaleOntoTheGraphWindowsGridAndRoundsHalvesToEven)
{
    struct Case {
        double value;
        std::int32_t range;
        int y;
    };
    const Case cases[] = {
        {400, 400, 31},   {0, 400, 247}, {-400, 400, 463}, {12.5, 100, 220}, {50, 400, 220},
        {-50, 400, 274},  {10, 10, 31},  {-8.75, 10, 436}, {0.25, 108, 246}, // 246.5 -> 246
        {0.75, 108, 246},                                                    // 245.5 -> 246
        {500, 400, -23}, // above the box: not clamped to the grid
    };
    for (const Case &c : cases)
        EXPECT_EQ(chartValueY(kGraphChart, c.value, c.range), c.y)
            << c.value << " at scale " << c.range;
}

// The 216 pixels from 31 to 463 split into sixteen steps of 27, so index 8 of the seventeen grid
// lines is the zero line. Points sit xStep apart from x 0: 7 pixels on the graph window and 4 on
// the panel.
TEST(ChartGeometry, GraphGridRunsInEighthsAndCrossesTheZeroLine)
{
    ASSERT_EQ(kGraphChart.gridY.size(), 17u);
    EXPECT_EQ(kGraphChart.gridY.front(), 31);
    EXPECT_EQ(kGraphChart.gridY[8], kGraphChart.zeroY);
    EXPECT_EQ(kGraphChart.gridY.back(), 463);
    EXPECT_EQ(chartPointX(kGraphChart, 1), 7);
    EXPECT_EQ(chartPointX(kGraphChart, 100), 700);
    EXPECT_EQ(chartPointX(kPanelChart, 100), 400);
}

// Fixture holding one LogState. addRecords appends records whose value equals their record number,
// so each point's expected height follows directly from its index.
class FillPlotPoints : public ::testing::Test
{
protected:
    void addRecords(int count)
    {
        for (int i = 0; i < count; ++i) {
            // openNextRecord hands back the new record's number, which is then used to reach the
            // record and fill in its value.
            const std::int32_t number = state->log.openNextRecord();
            state->log.record(number).value = number; // value = its number
        }
    }

    std::unique_ptr<LogState> state = std::make_unique<LogState>();
};

// page = {101, 50, false} selects records 101 to 150 of 150, so table entry i holds record 100 + i
// and the call returns 50. chartRange is left as constructed, so heights are expected at scale
// 400. Entry 51 is preset to show that nothing past the page count is written.
TEST_F(FillPlotPoints, WritesOnlyThePagesEntriesOfTheChartsOwnTable)
{
    addRecords(150);
    state->page = {101, 50, false};
    // Both geometries fill from the same state; only xStep and the y mapping differ between them.
    for (const ChartGeometry *chart : {&kPanelChart, &kGraphChart}) {
        PlotPoints own;
        own[51] = {7, 7, 7};
        EXPECT_EQ(fillPlotPoints(*state, *chart, own), 50);
        for (std::int32_t i = 1; i <= 50; ++i) {
            const PlotPoint &p = own[i];
            EXPECT_EQ(p.record, 100 + i);
            EXPECT_EQ(p.x, chart->xStep * i);
            EXPECT_EQ(p.y, chartValueY(*chart, 100 + i, 400));
        }
        EXPECT_EQ(own[51].record, 7) << "entries above pageCount keep older values";
    }
    // Filling the graph table first and the panel table second still leaves each table with its
    // own x values, 2 × 7 = 14 and 2 × 4 = 8.
    PlotPoints panel;
    PlotPoints graph;
    fillPlotPoints(*state, kGraphChart, graph);
    fillPlotPoints(*state, kPanelChart, panel);
    EXPECT_EQ(panel[2].x, 8);
    EXPECT_EQ(graph[2].x, 14) << "each chart keeps its own points";
}

// After the clear, the page still says first record 1 and count 5. Yet fillPlotPoints returns 0
// and leaves the preset entry 1 alone, so an empty log is checked before the page window is used.
TEST_F(FillPlotPoints, LeavesTheTablesAloneWhileTheLogIsEmpty)
{
    addRecords(5);
    state->page = {1, 5, false};
    PlotPoints own;
    fillPlotPoints(*state, kPanelChart, own);
    state->log.clear(); // page window keeps its old values after a clear
    own[1] = {98, 98, 98};
    EXPECT_EQ(fillPlotPoints(*state, kPanelChart, own), 0);
    EXPECT_EQ(own[1].record, 98);
}

// The record of one frame, made as the recording pipeline makes it.
DataRecord recordOf(const MeterFrame &frame)
{
    // A fresh ReadingLog for each call keeps the returned record independent of any earlier
    // frames.
    ReadingLog log;
    return testing::appendFrameRecord(log, frame);
}

// valueInPageUnit converts a record into the unit given by unitScale for the page. It returns
// nothing when the record measures another quantity. For example, 153.47 mV on a volts page gives
// 0.15347, 0.5000 kOhm on an ohms page gives 500, and ohms on a volts page are left out.
TEST(ValueInPageUnit, OtherRangesOfTheNewestQuantityScaleToItsUnitOtherQuantitiesAreLeftOut)
{
    using testing::resistanceFrame;
    using testing::voltageFrame;
    const struct {
        const char *what;
        MeterFrame frame;
        const char *pageUnit;
        std::optional<double> drawn;
    } cases[] = {
        {"153.47 mV on a volts page", voltageFrame(15347, 4), "V", 0.15347},
        // 153.01 / 1000 and 1200.1 x 0.001 come out one step off the nearest double.
        {"153.01 mV on a volts page", voltageFrame(15301, 4), "V", 0.15301},
        {"-160.00 mV on a volts page", voltageFrame(16000, 4, true), "V", -0.16},
        {"1.2001 V on a millivolts page", voltageFrame(12001, 0), "mV", 1200.1},
        {"0.5000 kOhm on an ohms page", resistanceFrame(5000, 1), "\u03A9", 500},
        {"150.00 Ohm on a kilohms page", resistanceFrame(15000, 0), "k\u03A9", 0.15},
        {"ohms on a volts page", resistanceFrame(15000, 0), "V", std::nullopt},
        {"volts on a kilohms page", voltageFrame(12001, 0), "k\u03A9", std::nullopt},
        {"volts on a page of duty cycles", voltageFrame(12001, 0), "%", std::nullopt},
    };
    // EXPECT_EQ on optionals compares the exact doubles. The converted values must therefore equal
    // the nearest double to each decimal literal, which plain division by 1000 or multiplication
    // by 0.001 misses for 153.01 and 1200.1.
    for (const auto &c : cases) {
        const DataRecord record = recordOf(c.frame);
        EXPECT_EQ(valueInPageUnit(record, unitScale(c.pageUnit)), c.drawn) << c.what;
    }
}

// When the page unit is the record's own unit, the stored double must come back untouched. memcmp
// compares the bytes, which also tells 0.0 from −0.0 where == would not.
TEST(ValueInPageUnit, AValueInTheNewestReadingsUnitIsDrawnBitForBitAsStored)
{
    using testing::voltageFrame;
    // 3 x 0.1 is 0.30000000000000004, not 0.3: kept as it is, never rescaled.
    for (const MeterFrame &frame : {voltageFrame(3, 3), voltageFrame(12001, 0),
                                    voltageFrame(15301, 4), voltageFrame(21999, 3, true)}) {
        const DataRecord record = recordOf(frame);
        const std::optional<double> drawn = valueInPageUnit(record, unitScale(record.unit));
        ASSERT_TRUE(drawn.has_value()) << record.data << record.unit;
        EXPECT_EQ(std::memcmp(&*drawn, &record.value, sizeof(double)), 0)
            << record.data << record.unit;
    }
    // This guards the fixture: if the first frame stored exactly 0.3, the loop could no longer
    // show that no rescale is applied.
    EXPECT_NE(recordOf(voltageFrame(3, 3)).value, 0.3) << "the fixture must carry the product";
}

// Fixture that appends frames to the log the way the recording pipeline does and reads a page back
// as one height per point. kLeftOut stands for a point that isDrawn rejects.
class PageOfRanges : public ::testing::Test
{
protected:
    void append(const MeterFrame &frame) { testing::appendFrameRecord(state->log, frame); }

    // Returns the heights of points 1 to count in page order, so a left-out point still keeps its
    // slot in the vector.
    std::vector<int> ys(const ChartGeometry &chart)
    {
        PlotPoints points;
        const std::int32_t count = fillPlotPoints(*state, chart, points);
        std::vector<int> result;
        for (std::int32_t i = 1; i <= count; ++i)
            result.push_back(isDrawn(points[i]) ? points[i].y : kLeftOut);
        return result;
    }

    static constexpr int kLeftOut = -1000000;
    std::unique_ptr<LogState> state = std::make_unique<LogState>();
};

// The newest reading of the crossing sequence is in volts, so the millivolt readings are
// converted. With chartRange 1, 0.15347 V lands at 123 − 15.347 = 107.653, which rounds to 108 on
// the panel. On the graph window it lands at 247 − 33.15 ≈ 213.85, which rounds to 214.
TEST_F(PageOfRanges, MillivoltsOnAVoltsPageLandAtTheirVoltsHeight)
{
    for (const MeterFrame &frame : testing::rangeCrossingVoltageFrames())
        append(frame);
    state->page = {1, 6, false};
    state->chartRange = 1;
    // 0.15347, -0.16, 0.1982, 0.25, 0.6 and 1 V at a full scale of 1.
    EXPECT_EQ(ys(kPanelChart), (std::vector<int>{108, 139, 103, 98, 63, 23}));
    EXPECT_EQ(ys(kGraphChart), (std::vector<int>{214, 282, 204, 193, 117, 31}));

    PlotPoints points;
    fillPlotPoints(*state, kGraphChart, points);
    // With the page starting at record 1, point i reads record i and sits 7 × i pixels across,
    // even where its value was converted.
    for (std::int32_t i = 1; i <= 6; ++i) {
        EXPECT_EQ(points[i].record, i) << "the readout reads every record of the page";
        EXPECT_EQ(points[i].x, 7 * i);
    }
}

// Records 1 to 3 are in millivolts, and so is the newest of them. Each height must therefore equal
// chartValueY applied to the stored value at the state's own scale.
TEST_F(PageOfRanges, APageOfOneUnitDrawsItsValuesAsStored)
{
    for (const MeterFrame &frame : testing::rangeCrossingVoltageFrames())
        append(frame);
    state->page = {1, 3, false}; // the millivolt readings alone: newest in mV
    for (const ChartGeometry *chart : {&kPanelChart, &kGraphChart}) {
        std::vector<int> stored;
        for (std::int32_t n = 1; n <= 3; ++n)
            stored.push_back(chartValueY(*chart, state->log.record(n).value, state->chartRange));
        EXPECT_EQ(ys(*chart), stored);
    }
    EXPECT_EQ(ys(kPanelChart), (std::vector<int>{85, 163, 73})) << "153.47, -160 and 198.2 at 400";
}

// The newest reading is in millivolts, so the older volt readings are scaled up. 0.25 V becomes
// 250, which at scale 400 gives 123 − 62.5 = 60.5 and rounds to the even 60.
TEST_F(PageOfRanges, VoltsBeforeAMillivoltReadingAreDrawnInMillivolts)
{
    append(testing::voltageFrame(2500, 0));  // 0.2500 V
    append(testing::voltageFrame(2000, 0));  // 0.2000 V
    append(testing::voltageFrame(15347, 4)); // 153.47 mV, the newest
    state->page = {1, 3, false};
    EXPECT_EQ(ys(kPanelChart), (std::vector<int>{60, 73, 85})) << "250, 200, 153.47 mV at 400";
}

// With a voltage reading newest, the three resistance points are left out. At chartRange 1, 0.25 V
// lands at 98 and 0.6 V at 63.
TEST_F(PageOfRanges, OnlyTheNewestReadingsQuantityIsDrawnAndReadOut)
{
    append(testing::resistanceFrame(5000, 1)); // 0.5000 kOhm
    append(testing::resistanceFrame(8000, 1)); // 0.8000 kOhm
    append(testing::voltageFrame(2500, 0));    // 0.2500 V
    append(testing::resistanceFrame(2000, 1)); // 0.2000 kOhm
    append(testing::voltageFrame(6000, 0));    // 0.6000 V, the newest
    state->page = {1, 5, false};
    state->chartRange = 1;
    EXPECT_EQ(ys(kPanelChart), (std::vector<int>{kLeftOut, kLeftOut, 98, kLeftOut, 63}));
    PlotPoints points;
    fillPlotPoints(*state, kPanelChart, points);
    EXPECT_EQ(points[1].record, 0) << "a point left out offers no reading";
    EXPECT_EQ(points[3].record, 3);
    EXPECT_EQ(points[4].x, 16) << "a point left out keeps its place";

    // A new resistance reading flips the page: kOhm values are drawn at scale 1 (0.5 → 73, 0.8 →
    // 43, 0.2 → 103, 0.1 → 113), and the volt readings drop out.
    append(testing::resistanceFrame(1000, 1)); // 0.1000 kOhm: now the volts are left out
    state->page = {1, 6, false};
    EXPECT_EQ(ys(kPanelChart), (std::vector<int>{73, 43, kLeftOut, 103, kLeftOut, 113}));
}

// walkPlot reports lines and dots through two callbacks, and record 0 marks a left-out point. Each
// pair of neighbouring drawn points yields a line from the later point to the earlier one, then
// dots for both, so inner points get two dots. A drawn point beside a left-out one gets a single
// dot, as D1 and D3 show for the pattern drawn, left out, drawn, drawn.
TEST(WalkPlot, DotsAndLinesInDrawingOrderBrokenWhereAPointIsLeftOut)
{
    // Point i is drawn with record i or left out with record 0. Each callback is logged as L
    // followed by from and to, or as D followed by the index, in call order.
    const auto walk = [](std::vector<bool> drawn) {
        PlotPoints points;
        const auto count = static_cast<std::int32_t>(drawn.size());
        for (std::int32_t i = 1; i <= count; ++i)
            points[i].record = drawn[static_cast<std::size_t>(i - 1)] ? i : 0;
        std::string order;
        walkPlot(
            points, count,
            [&](std::int32_t from, std::int32_t to) {
                order += "L" + std::to_string(from) + std::to_string(to) + " ";
            },
            [&](std::int32_t i) { order += "D" + std::to_string(i) + " "; });
        return order;
    };
    // An empty page makes no calls, while a single drawn point still gets its dot.
    EXPECT_EQ(walk({}), "");
    EXPECT_EQ(walk({true}), "D1 ");
    EXPECT_EQ(walk({true, true, true}), "L21 D2 D1 L32 D3 D2 ");
    EXPECT_EQ(walk({false, true, true}), "D2 L32 D3 D2 ");
    EXPECT_EQ(walk({true, false, true, true}), "D1 D3 L43 D4 D3 ");
    EXPECT_EQ(walk({true, false, false, true}), "D1 D4 ") << "lone points keep their dots";
}

// nearestChartPoint divides x by the chart's xStep and rounds ties to even. On the panel, 6 / 4 =
// 1.5 gives 2 and 10 / 4 = 2.5 also gives 2. Results are not capped at 100, as 406 → 102 shows.
TEST(NearestChartPoint, RoundsHalvesToEvenOnBothCharts)
{
    const std::pair<int, int> panel[] = {{0, 0},     {1, 0},     {2, 0},    {3, 1},    {4, 1},
                                         {6, 2},     {10, 2},    {14, 4},   {394, 98}, {396, 99},
                                         {398, 100}, {400, 100}, {406, 102}};
    for (const auto &[x, c] : panel)
        EXPECT_EQ(nearestChartPoint(kPanelChart, x), c) << "panel x " << x;
    // On the graph window, 10.5 / 7 = 1.5 and 17.5 / 7 = 2.5 both give 2, while 3.6 / 7 ≈ 0.51
    // moves up to 1.
    const std::pair<double, int> graph[] = {{0, 0},     {3.5, 0},  {3.6, 1},  {10.5, 2},
                                            {17.5, 2},  {24.5, 4}, {693, 99}, {696.5, 100},
                                            {700, 100}, {707, 101}};
    for (const auto &[x, c] : graph)
        EXPECT_EQ(nearestChartPoint(kGraphChart, x), c) << "graph x " << x;
}

// A readout needs 0 < index < pageCount. Index 0, the page's last point and the only point of a
// one-record page are all refused.
TEST(PointHasReadout, OnlyStrictlyBetweenZeroAndPageCount)
{
    EXPECT_FALSE(pointHasReadout(0, 100));
    EXPECT_TRUE(pointHasReadout(1, 100));
    EXPECT_TRUE(pointHasReadout(99, 100));
    EXPECT_FALSE(pointHasReadout(100, 100)) << "the last point of a page never gives a readout";
    EXPECT_FALSE(pointHasReadout(1, 1)) << "a page of one record never gives a readout";
    EXPECT_FALSE(pointHasReadout(1, 0));
}

// The arguments are x, y, width and height, and both edges count as inside. So 707 is inside a
// chart 707 wide, but 707.5 and −0.5 are not.
TEST(IsOverChart, EdgesCountAsInside)
{
    EXPECT_TRUE(isOverChart(706.5, 495.5, 707, 496));
    EXPECT_FALSE(isOverChart(-0.5, 10, 707, 496));
    EXPECT_FALSE(isOverChart(707.5, 10, 707, 496));
    EXPECT_TRUE(isOverChart(0, 0, 407, 247));
    EXPECT_TRUE(isOverChart(407, 247, 407, 247));
    EXPECT_FALSE(isOverChart(-1, 10, 407, 247));
    EXPECT_FALSE(isOverChart(408, 10, 407, 247));
    EXPECT_FALSE(isOverChart(10, -1, 407, 247));
    EXPECT_FALSE(isOverChart(10, 248, 407, 247));
}

// The box starts 3 pixels right of and below the cursor and is then kept inside the 407 × 247
// chart. A 99 × 26 box can therefore start at most at 308, 221. Cursor 306, 219 would give 309,
// 222, which is pulled back one pixel each way.
TEST(PlaceReadoutBox, StaysInsideTheChart)
{
    struct Case {
        int x, y;
        BoxPlace place;
    };
    const Case cases[] = {
        {0, 0, {3, 3}},         {100, 100, {103, 103}}, {305, 218, {308, 221}}, // just fits
        {306, 219, {308, 221}}, // pulled back by one each way
        {400, 100, {308, 103}}, // right edge
        {100, 240, {103, 221}}, // bottom edge
        {407, 247, {308, 221}}, // corner
    };
    for (const Case &c : cases)
        EXPECT_EQ(placeReadoutBox(c.x, c.y, 99, 26, 407, 247), c.place) << c.x << "," << c.y;
}

// keepInside returns the start unchanged while start + size stays within the limit, and otherwise
// returns limit − size. So 608 + 99 = 707 still fits, 609 becomes 608, and 707 with size 211
// becomes 496.
TEST(KeepInside, PullsBackOnlyWhatSticksOut)
{
    EXPECT_EQ(keepInside(600, 99, 707), 600);
    EXPECT_EQ(keepInside(608, 99, 707), 608); // ends exactly at the edge
    EXPECT_EQ(keepInside(609, 99, 707), 608);
    EXPECT_EQ(keepInside(707, 211, 707), 496);
}

// readoutCaption drops the unit only for the exact overload text, while valueWithUnit always
// appends it.
TEST(ReadoutCaption, ValueTextWithUnitButOverloadAloneOnThePanel)
{
    DataRecord record;
    record.data = "-01.234";
    record.unit = "mV";
    EXPECT_EQ(readoutCaption(record), "-01.234mV");
    EXPECT_EQ(valueWithUnit(record), "-01.234mV");
    record.data = ".OL";
    EXPECT_EQ(readoutCaption(record), ".OL");
    EXPECT_EQ(valueWithUnit(record), ".OLmV") << "the graph window keeps the unit";
    record.data = "-.OL"; // only the exact overload text stands alone
    EXPECT_EQ(readoutCaption(record), "-.OLmV");
}

// A smaller scale is one entry forward in kScaleLadder and a larger scale one entry back, so the
// ladder is stored largest first. 10 and 4000 are its ends, and a typed or empty text that is not
// on the ladder reports NotOnLadder.
TEST(ZoomLadder, StepsOneRungAndStopsAtBothEnds)
{
    for (std::size_t i = 0; i + 1 < kScaleLadder.size(); ++i) {
        const ZoomStep down = zoomToSmallerScale(kScaleLadder[i]);
        EXPECT_EQ(down.kind, ZoomStep::Kind::Step);
        EXPECT_EQ(down.text, kScaleLadder[i + 1]);
        const ZoomStep up = zoomToLargerScale(kScaleLadder[i + 1]);
        EXPECT_EQ(up.kind, ZoomStep::Kind::Step);
        EXPECT_EQ(up.text, kScaleLadder[i]);
    }
    EXPECT_EQ(zoomToSmallerScale("10").kind, ZoomStep::Kind::AtEnd);
    EXPECT_EQ(zoomToLargerScale("4000").kind, ZoomStep::Kind::AtEnd);
    EXPECT_EQ(zoomToSmallerScale("300").kind, ZoomStep::Kind::NotOnLadder);
    EXPECT_EQ(zoomToLargerScale("").kind, ZoomStep::Kind::NotOnLadder);
}

// Surrounding blanks and leading zeros are accepted. Signs, fractions, inner blanks, zero and
// anything above 2147483647, the largest int32, give no scale.
TEST(ParseScaleText, TakesPositiveWholeNumbersOnly)
{
    const std::pair<const char *, std::optional<std::int32_t>> cases[] = {
        {"400", 400},
        {"10", 10},
        {"300", 300},
        {" 75 ", 75},
        {"0400", 400},
        {"1", 1},
        {"2147483647", 2147483647},
        {"0", {}},
        {"-5", {}},
        {"+5", {}},
        {"2.5", {}},
        {"abc", {}},
        {"", {}},
        {"   ", {}},
        {"4 00", {}},
        {"2147483648", {}},
        {"99999999999999999999", {}},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(parseScaleText(text), expected) << '"' << text << '"';
}

// The panel labels its eight lines above and below zero at quarters of the scale, largest first,
// with no label for zero. Fractions carry only the digits they need, as 7.5 and 0.25 show. Typed
// scales such as 300, 30 and 1 get the same treatment.
TEST(YAxisLabels, QuartersOfEveryListedScaleOnThePanel)
{
    using Labels = std::vector<std::string>;
    const std::pair<std::int32_t, Labels> rows[] = {
        {4000, {"4000", "3000", "2000", "1000", "-1000", "-2000", "-3000", "-4000"}},
        {2000, {"2000", "1500", "1000", "500", "-500", "-1000", "-1500", "-2000"}},
        {1000, {"1000", "750", "500", "250", "-250", "-500", "-750", "-1000"}},
        {400, {"400", "300", "200", "100", "-100", "-200", "-300", "-400"}},
        {200, {"200", "150", "100", "50", "-50", "-100", "-150", "-200"}},
        {100, {"100", "75", "50", "25", "-25", "-50", "-75", "-100"}},
        {40, {"40", "30", "20", "10", "-10", "-20", "-30", "-40"}},
        {20, {"20", "15", "10", "5", "-5", "-10", "-15", "-20"}},
        {10, {"10", "7.5", "5", "2.5", "-2.5", "-5", "-7.5", "-10"}},
        // typed scales follow the same quarter rule
        {300, {"300", "225", "150", "75", "-75", "-150", "-225", "-300"}},
        {30, {"30", "22.5", "15", "7.5", "-7.5", "-15", "-22.5", "-30"}},
        {1, {"1", "0.75", "0.5", "0.25", "-0.25", "-0.5", "-0.75", "-1"}},
    };
    for (const auto &[range, labels] : rows)
        EXPECT_EQ(yAxisLabels(kPanelChart, range), labels) << "scale " << range;
}

// The graph window labels its sixteen lines at eighths and skips zero. Scale 100 steps by 12.5,
// and scale 1 needs three decimals for 0.125.
TEST(YAxisLabels, EighthsOnTheGraphWindow)
{
    using Labels = std::vector<std::string>;
    const std::pair<std::int32_t, Labels> rows[] = {
        {400,
         {"400", "350", "300", "250", "200", "150", "100", "50", "-50", "-100", "-150", "-200",
          "-250", "-300", "-350", "-400"}},
        {100,
         {"100", "87.5", "75", "62.5", "50", "37.5", "25", "12.5", "-12.5", "-25", "-37.5", "-50",
          "-62.5", "-75", "-87.5", "-100"}},
        {10,
         {"10", "8.75", "7.5", "6.25", "5", "3.75", "2.5", "1.25", "-1.25", "-2.5", "-3.75", "-5",
          "-6.25", "-7.5", "-8.75", "-10"}},
        {4000,
         {"4000", "3500", "3000", "2500", "2000", "1500", "1000", "500", "-500", "-1000", "-1500",
          "-2000", "-2500", "-3000", "-3500", "-4000"}},
        {1,
         {"1", "0.875", "0.75", "0.625", "0.5", "0.375", "0.25", "0.125", "-0.125", "-0.25",
          "-0.375", "-0.5", "-0.625", "-0.75", "-0.875", "-1"}},
    };
    for (const auto &[range, labels] : rows)
        EXPECT_EQ(yAxisLabels(kGraphChart, range), labels) << "scale " << range;
}

// The separator argument replaces the decimal point in fractional labels only; whole numbers come
// out unchanged.
TEST(YAxisLabels, FractionsUseTheGivenDecimalSeparator)
{
    const std::vector<std::string> expected{"10", "7,5", "5", "2,5", "-2,5", "-5", "-7,5", "-10"};
    EXPECT_EQ(yAxisLabels(kPanelChart, 10, ","), expected);
    EXPECT_EQ(yAxisLabels(kGraphChart, 10, ",")[1], "8,75");
}

} // namespace
} // namespace ampertrace
