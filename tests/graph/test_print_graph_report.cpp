// The printed graph report's layout on the recording printer: order of
// operations, labels as given, frame, ticks, dotted grid, points and dots,
// and failures.
#include "platform/printer/recording_printer.h"
#include "tests/graph/graph_report_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace ampertrace
{
namespace
{

using testing::appendFrameRecord;
using testing::voltageFrame;

// One report run on the recording printer: its own log state, the errors passed to the report's
// error callback and whether the report returned success.
struct GraphRun {
    LogState state;
    RecordingPrinter printer;
    std::vector<std::string> errors;
    bool printed = false;

    void print(const GraphReportTexts &texts = testing::scale100Texts())
    {
        // Moves the page to the newest records first, as the window does, so the points the fill
        // computes cover them.
        testing::showNewestPage(state);
        printed = PrintGraphReport(printer, texts, testing::graphPointsOf(state),
                                   [this](std::string_view text) { errors.emplace_back(text); });
    }

    // Picks out the drawn lines of one draw style, in the order they were drawn.
    std::vector<DrawnLine> linesOfStyle(int style) const
    {
        std::vector<DrawnLine> result;
        for (const DrawnLine &l : printer.lines())
            if (l.drawStyle == style)
                result.push_back(l);
        return result;
    }
};

// With no records the report still prints its texts, frame, zero line, ticks and grid in one page
// and one ended document, but no dots and no fill style.
TEST(GraphReportLayout, AnEmptyLogGivesTextsFrameTicksAndGridWithoutPoints)
{
    GraphRun run;
    run.state.chartRange = 100;
    run.print();
    ASSERT_TRUE(run.printed);
    EXPECT_EQ(run.printer.endedDocuments(), 1);
    EXPECT_EQ(run.printer.pageCount(), 1);

    const std::vector<std::string> ops = run.printer.describedOperations();
    const std::vector<std::string> opening = {
        "PaperSize 9",          "Orientation 2",
        "FontName \"Courier\"", "FontSize 1",
        "FontName \"Arial\"",   "FontSize 24",
        "FontBold 1",           "CurrentX 5300",
        "CurrentY 800",         "Print \"Ampertrace Graph Report\"",
        "FontSize 10",          "FontBold 0",
        "CurrentX 2500",        "CurrentY 2834",
        "Print \"100\"",
    };
    ASSERT_GE(ops.size(), opening.size());
    EXPECT_EQ(std::vector<std::string>(ops.begin(), ops.begin() + opening.size()), opening);
    EXPECT_EQ(ops.back(), "EndDoc");

    // Texts: title, 17 Y labels, 3 X labels, then the clock.
    const auto &texts = run.printer.texts();
    // 22 texts: the title, 17 Y labels, 3 X labels and the clock.
    ASSERT_EQ(texts.size(), 22u);
    const GraphReportTexts given = testing::scale100Texts();
    for (std::size_t k = 0; k < 17; ++k) {
        EXPECT_EQ(texts[1 + k].text, given.yLabels[k]);
        EXPECT_EQ(texts[1 + k].x, 2500);
        // Y label k goes at y 2834 + 414 k, so the 17th, k = 16, lands at 9458.
        EXPECT_EQ(texts[1 + k].y, 2834 + 414 * static_cast<std::int32_t>(k));
        EXPECT_EQ(texts[1 + k].size, 10);
        EXPECT_FALSE(texts[1 + k].bold);
        EXPECT_EQ(texts[1 + k].face, "Arial");
    }
    EXPECT_EQ(texts[17].y, 9458);
    // X labels go below the ticks of points 1, 50 and 100.
    const std::int32_t xLabelX[] = {3105, 8230, 13470};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(texts[18 + k].text, given.xLabels[k]);
        EXPECT_EQ(texts[18 + k].x, xLabelX[k]);
        EXPECT_EQ(texts[18 + k].y, 10000);
    }
    EXPECT_EQ(texts[21].text, "2024-05-03 14:07:09");
    EXPECT_EQ(texts[21].x, 7000);
    EXPECT_EQ(texts[21].y, 1500);
    EXPECT_EQ(texts[0].size, 24);
    EXPECT_TRUE(texts[0].bold);

    // Frame (top, bottom, left, right), zero line, 100 ticks: solid.
    const std::vector<DrawnLine> solid = run.linesOfStyle(kDrawStyleSolid);
    // 105 solid lines: four frame sides, the zero line and 100 ticks.
    ASSERT_EQ(solid.size(), 105u);
    auto same = [](const DrawnLine &l, std::array<std::int32_t, 4> want) {
        return l.x1 == want[0] && l.y1 == want[1] && l.x2 == want[2] && l.y2 == want[3];
    };
    // The frame runs from (3000, 2500) to (13605, 9940), the chart's 707 × 496 pixels at 15 page
    // units each.
    EXPECT_TRUE(same(solid[0], {3000, 2500, 13605, 2500}));
    EXPECT_TRUE(same(solid[1], {3000, 9940, 13605, 9940}));
    EXPECT_TRUE(same(solid[2], {3000, 2500, 3000, 9940}));
    EXPECT_TRUE(same(solid[3], {13605, 2500, 13605, 9940}));
    // The zero line at 6226 = 2500 + 414 × 9, the ninth grid step.
    EXPECT_TRUE(same(solid[4], {3000, 6226, 13605, 6226}));
    // Tick i sits at x 3000 + 105 i, 15 times the chart's 7 i, and runs 60 units up from the
    // frame's bottom.
    for (std::int32_t i = 1; i <= 100; ++i)
        EXPECT_TRUE(same(solid[4 + static_cast<std::size_t>(i)],
                         {3000 + 105 * i, 9880, 3000 + 105 * i, 9940}))
            << "tick " << i;
    EXPECT_EQ(solid.back().x1, 13500);

    // 17 dotted grid lines, the 9th over the zero line.
    const std::vector<DrawnLine> dotted = run.linesOfStyle(kDrawStyleDot);
    ASSERT_EQ(dotted.size(), 17u);
    // Grid line i is at y 2500 + 414 i for i = 1 to 17.
    for (std::int32_t i = 1; i <= 17; ++i)
        EXPECT_TRUE(same(dotted[static_cast<std::size_t>(i - 1)],
                         {3000, 2500 + 414 * i, 13605, 2500 + 414 * i}));
    EXPECT_EQ(dotted[8].y1, 6226);
    EXPECT_EQ(dotted[16].y1, 9538);

    EXPECT_TRUE(run.printer.circles().empty());
    EXPECT_TRUE(
        std::none_of(run.printer.operations().begin(), run.printer.operations().end(),
                     [](const PrinterOp &op) { return op.kind == PrinterOp::Kind::FillStyle; }));
}

TEST(GraphReportLayout, APageOfOneRecordIsOneDotAt3105)
{
    GraphRun run;
    appendFrameRecord(run.state.log, voltageFrame(0)); // 0.0000 V
    run.print();
    ASSERT_TRUE(run.printed);
    ASSERT_EQ(run.printer.circles().size(), 1u);
    const DrawnCircle &dot = run.printer.circles()[0];
    EXPECT_EQ(dot.x, 3105);
    // The dot is chart y 247 mapped as 2500 + 15 × 247 = 6205, while the printed zero line is
    // 6226.
    EXPECT_EQ(dot.y, 6205); // a value of 0, 21 twips above the printed zero line
    EXPECT_EQ(dot.radius, 30);
    EXPECT_TRUE(dot.filled);
    // 122 lines: the 105 solid lines and 17 dotted grid lines; one point gives no segment.
    EXPECT_EQ(run.printer.lines().size(), 122u); // chart lines only, no segment
    const PlotPoints points = testing::graphPoints(run.state);
    EXPECT_EQ(points[1].x, 7);
    EXPECT_EQ(points[1].y, 247);
}

// At scale 10: 10 V is chart y 31, page y 2500 + 465 = 2965; −10 V is 463, page 9445; 5 V is 139,
// page 4585.
TEST(GraphReportLayout, ValuesLandOnTheirPageHeights)
{
    // chartRange 10: +10 on chart y 31, -10 on 463, 5 on 139; 22.000V range frames.
    const struct {
        int display;
        bool negative;
        std::int32_t pageY;
    } cases[] = {
        {0, false, 6205},
        {10000, false, 2965},
        {10000, true, 9445},
        {5000, false, 4585},
    };
    for (const auto &c : cases) {
        GraphRun run;
        run.state.chartRange = 10;
        appendFrameRecord(run.state.log, voltageFrame(c.display, 1, c.negative));
        run.print();
        ASSERT_EQ(run.printer.circles().size(), 1u);
        EXPECT_EQ(run.printer.circles()[0].y, c.pageY)
            << c.display << (c.negative ? " negative" : "");
    }
}

TEST(GraphReportLayout, AFullPageIsAPolylineOfDotsFrom3105To13500)
{
    GraphRun run;
    // 250 records leave the newest page at 201 to 250; 50 more fill it to 201 to 300.
    testing::fillVoltageLog(run.state.log, 250); // the newest page holds records 201 to 250
    for (int n = 251; n <= 300; ++n)
        appendFrameRecord(run.state.log, voltageFrame(n * 13 % 22000));
    run.print();
    ASSERT_TRUE(run.printed);
    EXPECT_EQ(run.state.page.pageFirst, 201);
    EXPECT_EQ(run.state.page.pageCount, 100);

    const auto &circles = run.printer.circles();
    // Each of the 99 segments draws a dot at both of its ends: 198 dots at 100 distinct x.
    ASSERT_EQ(circles.size(), 198u); // a dot at point i and at point i - 1 for each segment
    std::set<std::int32_t> xs;
    for (const DrawnCircle &c : circles)
        xs.insert(c.x);
    EXPECT_EQ(xs.size(), 100u);
    EXPECT_EQ(*xs.begin(), 3105);
    EXPECT_EQ(*xs.rbegin(), 13500);

    const std::vector<DrawnLine> solid = run.linesOfStyle(kDrawStyleSolid);
    ASSERT_EQ(solid.size(), 105u + 99u);
    const PlotPoints points = testing::graphPoints(run.state);
    for (std::int32_t i = 2; i <= 100; ++i) {
        // Segment i runs from point i back to point i − 1, both mapped by 3000 + 15 x and 2500 +
        // 15 y.
        const DrawnLine &segment = solid[105 + static_cast<std::size_t>(i - 2)];
        const PlotPoint &to = points[i];
        const PlotPoint &from = points[i - 1];
        EXPECT_EQ(segment.x1, 3000 + 15 * to.x);
        EXPECT_EQ(segment.y1, 2500 + 15 * to.y);
        EXPECT_EQ(segment.x2, 3000 + 15 * from.x);
        EXPECT_EQ(segment.y2, 2500 + 15 * from.y);
        // The newest page starts at record 201, so point i is record 200 + i.
        EXPECT_EQ(to.record, 200 + i);
    }
}

// The report draws a page of several ranges as the window does: each reading
// in the unit of the newest one, readings of another quantity left out.
TEST(GraphReportLayout, MillivoltReadingsOfAnAutoRangingLogLandAtTheirVoltsHeight)
{
    GraphRun run;
    run.state.chartRange = 1;
    for (const MeterFrame &frame : testing::rangeCrossingVoltageFrames())
        appendFrameRecord(run.state.log, frame);
    run.print();
    ASSERT_TRUE(run.printed);
    // Chart y 214, 282, 204, 193, 117, 31 (153.47 mV ... 1 V) on the page.
    const std::int32_t pageYs[] = {5710, 6730, 5560, 5395, 4255, 2965};
    const auto &circles = run.printer.circles();
    // The six points give five segments and ten dots.
    ASSERT_EQ(circles.size(), 10u);
    for (const DrawnCircle &dot : circles) {
        // Each dot's x gives its point back: (3105 − 3000) / 105 = 1.
        const std::int32_t i = (dot.x - 3000) / 105;
        ASSERT_TRUE(i >= 1 && i <= 6) << dot.x;
        EXPECT_EQ(dot.y, pageYs[i - 1]) << "point " << i;
    }
}

// The newest reading is in volts, so the two resistance readings, points 1 and 2, are left out.
TEST(GraphReportLayout, OnlyTheNewestReadingsQuantityIsPrinted)
{
    GraphRun run;
    run.state.chartRange = 1;
    appendFrameRecord(run.state.log, testing::resistanceFrame(5000, 1)); // 0.5000 kOhm
    appendFrameRecord(run.state.log, testing::resistanceFrame(8000, 1)); // 0.8000 kOhm
    appendFrameRecord(run.state.log, voltageFrame(2500, 0));             // 0.2500 V
    appendFrameRecord(run.state.log, voltageFrame(6000, 0));             // 0.6000 V
    appendFrameRecord(run.state.log, voltageFrame(1000, 0));             // 0.1000 V, the newest
    run.print();
    ASSERT_TRUE(run.printed);
    // Dots of points 3, 4 and 5 (3 and 4 twice), joined by two segments.
    std::set<std::pair<std::int32_t, std::int32_t>> dots;
    for (const DrawnCircle &dot : run.printer.circles())
        dots.insert({dot.x, dot.y});
    // Points 3, 4 and 5 at x 3315, 3420 and 3525; 0.25, 0.6 and 0.1 at scale 1 are chart y 193,
    // 117 and 225, page y 5395, 4255 and 5875.
    const std::set<std::pair<std::int32_t, std::int32_t>> volts{
        {3315, 5395}, {3420, 4255}, {3525, 5875}};
    EXPECT_EQ(run.printer.circles().size(), 5u);
    EXPECT_EQ(dots, volts);
    const std::vector<DrawnLine> solid = run.linesOfStyle(kDrawStyleSolid);
    ASSERT_EQ(solid.size(), 105u + 2u);
    // Each segment runs from the newer point back to the older one.
    EXPECT_EQ(solid[105].x1, 3420);
    EXPECT_EQ(solid[105].x2, 3315);
    EXPECT_EQ(solid[106].x1, 3525);
    EXPECT_EQ(solid[106].x2, 3420);
}

// Values beyond the scale: their dots and the lines to them are cut off at
// the frame, as the window cuts them at the chart's edge; the frame, ticks
// and grid are drawn whole before that.
TEST(GraphReportLayout, PointsAndTheirLinesAreClippedToTheFrame)
{
    GraphRun run;
    run.state.chartRange = 10;
    // 22.000V range: 5 V inside the scale, 20 V and -20 V twice beyond it.
    appendFrameRecord(run.state.log, voltageFrame(5000, 1));
    appendFrameRecord(run.state.log, voltageFrame(20000, 1));
    appendFrameRecord(run.state.log, voltageFrame(20000, 1, true));
    run.print();
    ASSERT_TRUE(run.printed);
    const PlotPoints points = testing::graphPoints(run.state);
    // 20 V at scale 10 is chart y 247 − 432 = −185, above the frame; −20 V is below it.
    ASSERT_LT(graph_report::pageY(points[2].y), graph_report::kTop)
        << "the fixture must reach above the frame";
    ASSERT_GT(graph_report::pageY(points[3].y), graph_report::kBottom);

    const ClipRect frame{3000, 2500, 13605, 9940};
    const auto &lines = run.printer.lines();
    // The first 122 lines are the chart's own lines, drawn with no clip; the two segments after
    // them are clipped to the frame.
    ASSERT_EQ(lines.size(), 122u + 2u); // frame, zero line, ticks, grid; two segments
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i < 122)
            EXPECT_FALSE(lines[i].clip.has_value()) << "chart line " << i;
        else
            EXPECT_EQ(lines[i].clip, frame) << "segment " << i - 122;
    }
    ASSERT_EQ(run.printer.circles().size(), 4u);
    for (const DrawnCircle &dot : run.printer.circles())
        EXPECT_EQ(dot.clip, frame) << "dot at " << dot.x << ", " << dot.y;
    // The next report on the same printer starts unclipped.
    run.state.log.clear();
    run.print();
    ASSERT_TRUE(run.printed);
    for (const DrawnLine &line : run.printer.lines())
        EXPECT_FALSE(line.clip.has_value());
}

// A named failure: the kind of printer operation to fail and which occurrence of it, counted from
// 1.
struct FailureCase {
    const char *what;
    PrinterOp::Kind kind;
    int occurrence;
};

class GraphReportFailure : public ::testing::TestWithParam<FailureCase>
{
};

// Whichever operation fails, the report stops, aborts the document instead of ending it, reports
// "printer error!" once and returns false.
TEST_P(GraphReportFailure, StopsAbortsTheDocumentAndSaysPrinterError)
{
    const FailureCase &c = GetParam();
    GraphRun run;
    // 30 records, so the page has enough dots for a failure on the seventh circle to be reached.
    testing::fillVoltageLog(run.state.log, 30);
    run.printer.failOn(c.kind, c.occurrence);
    run.print();
    EXPECT_FALSE(run.printed);
    EXPECT_EQ(run.errors, std::vector<std::string>{"printer error!"});
    EXPECT_EQ(run.printer.operations().back().kind, PrinterOp::Kind::AbortDoc);
    EXPECT_EQ(run.printer.endedDocuments(), 0);
    EXPECT_FALSE(run.printer.documentOpen());
}

// Failures at the first step, in a label, in a line, at a dot and at the document's end; each case
// is named by its what.
INSTANTIATE_TEST_SUITE_P(Points, GraphReportFailure,
                         ::testing::Values(FailureCase{"paper_size_refused",
                                                       PrinterOp::Kind::PaperSize, 1},
                                           FailureCase{"a_label", PrinterOp::Kind::PrintText, 5},
                                           FailureCase{"a_grid_line", PrinterOp::Kind::Line, 110},
                                           FailureCase{"a_dot", PrinterOp::Kind::Circle, 7},
                                           FailureCase{"end_doc", PrinterOp::Kind::EndDoc, 1}),
                         [](const auto &testCase) { return std::string(testCase.param.what); });

} // namespace
} // namespace ampertrace
