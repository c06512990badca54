// The trend chart's arithmetic: value to pixel, nearest point, readout box,
// scale ladder, typed scales and the Y-axis labels.
#include "chart_math.h"

#include <gtest/gtest.h>

#include <memory>

namespace ampertrace
{
namespace
{

TEST(ChartValueY, MapsTheScaleOntoTheGridAndRoundsHalvesToEven)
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
    for (const Case &c : cases)
        EXPECT_EQ(chartValueY(c.value, c.range), c.y) << c.value << " at scale " << c.range;
}

class FillPlotPoints : public ::testing::Test
{
protected:
    void addRecords(int count)
    {
        for (int i = 0; i < count; ++i) {
            const std::int32_t number = state->log.openNextRecord();
            state->log.record(number).value = number; // value = its number
        }
    }

    std::unique_ptr<LogState> state = std::make_unique<LogState>();
};

TEST_F(FillPlotPoints, WritesOnlyThePagesEntries)
{
    addRecords(150);
    state->page = {101, 50, false};
    state->plotPoints[51] = {7, 7, 7};
    fillPlotPoints(*state);
    for (std::int32_t i = 1; i <= 50; ++i) {
        const PlotPoint &p = state->plotPoints[i];
        EXPECT_EQ(p.record, 100 + i);
        EXPECT_EQ(p.x, 4 * i);
        EXPECT_EQ(p.y, chartValueY(100 + i, 400));
    }
    EXPECT_EQ(state->plotPoints[51].record, 7) << "entries above pageCount keep older values";
}

TEST_F(FillPlotPoints, LeavesTheTableAloneWhileTheLogIsEmpty)
{
    addRecords(5);
    state->page = {1, 5, false};
    fillPlotPoints(*state);
    state->log.clear(); // page window keeps its old values after a clear
    state->plotPoints[1] = {99, 99, 99};
    fillPlotPoints(*state);
    EXPECT_EQ(state->plotPoints[1].record, 99);
}

TEST(NearestChartPoint, RoundsQuartersHalvesToEven)
{
    const std::pair<int, int> cases[] = {{0, 0},     {1, 0},     {2, 0},    {3, 1},    {4, 1},
                                         {6, 2},     {10, 2},    {14, 4},   {394, 98}, {396, 99},
                                         {398, 100}, {400, 100}, {406, 102}};
    for (const auto &[x, c] : cases)
        EXPECT_EQ(nearestChartPoint(x), c) << "x " << x;
}

TEST(PointHasReadout, OnlyStrictlyBetweenZeroAndPageCount)
{
    EXPECT_FALSE(pointHasReadout(0, 100));
    EXPECT_TRUE(pointHasReadout(1, 100));
    EXPECT_TRUE(pointHasReadout(99, 100));
    EXPECT_FALSE(pointHasReadout(100, 100)) << "the last point of a page never gives a readout";
    EXPECT_FALSE(pointHasReadout(1, 1)) << "a page of one record never gives a readout";
    EXPECT_FALSE(pointHasReadout(1, 0));
}

TEST(IsOverChart, EdgesCountAsInside)
{
    EXPECT_TRUE(isOverChart(0, 0, 407, 247));
    EXPECT_TRUE(isOverChart(407, 247, 407, 247));
    EXPECT_FALSE(isOverChart(-1, 10, 407, 247));
    EXPECT_FALSE(isOverChart(408, 10, 407, 247));
    EXPECT_FALSE(isOverChart(10, -1, 407, 247));
    EXPECT_FALSE(isOverChart(10, 248, 407, 247));
}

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

TEST(ReadoutCaption, ValueTextWithUnitButOverloadAlone)
{
    DataRecord record;
    record.data = "-01.234";
    record.unit = "mV";
    EXPECT_EQ(readoutCaption(record), "-01.234mV");
    record.data = ".OL";
    EXPECT_EQ(readoutCaption(record), ".OL");
    record.data = "-.OL"; // only the exact overload text stands alone
    EXPECT_EQ(readoutCaption(record), "-.OLmV");
}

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

TEST(YAxisLabels, QuartersOfEveryListedScale)
{
    using Labels = std::array<std::string, 8>;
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
        EXPECT_EQ(yAxisLabels(range), labels) << "scale " << range;
}

TEST(YAxisLabels, FractionsUseTheGivenDecimalSeparator)
{
    const std::array<std::string, 8> expected{"10", "7,5", "5", "2,5", "-2,5", "-5", "-7,5", "-10"};
    EXPECT_EQ(yAxisLabels(10, ","), expected);
}

} // namespace
} // namespace ampertrace
