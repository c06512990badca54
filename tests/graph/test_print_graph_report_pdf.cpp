// The graph report painted into a PDF file and rasterised: what lies beyond
// the scale is cut off at the frame on paper, as on screen.
#include "platform/printer/qt_printer.h"
#include "tests/graph/graph_report_fixture.h"
#include "tests/support/pdf_tools.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ampertrace
{
namespace
{

using testing::appendFrameRecord;
using testing::hasInkNear;
using testing::voltageFrame;

TEST(GraphReportPdf, LinesToPointsBeyondTheScaleStopAtTheFrame)
{
    if (!testing::havePopplerTools())
        GTEST_SKIP() << "pdfinfo, pdftotext and pdftoppm (poppler-utils) are not installed";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("graph.pdf"));

    // Scale 10, 22.000V range: 5 V, then 20 V far above the frame and -20 V
    // far below it.
    LogState state;
    state.chartRange = 10;
    appendFrameRecord(state.log, voltageFrame(5000, 1));
    appendFrameRecord(state.log, voltageFrame(20000, 1));
    appendFrameRecord(state.log, voltageFrame(20000, 1, true));
    testing::showNewestPage(state);
    std::vector<std::string> errors;
    ASSERT_TRUE(PrintGraphReport(*makePdfFilePrinter(file.toStdString()), testing::scale100Texts(),
                                 testing::graphPointsOf(state),
                                 [&](std::string_view text) { errors.emplace_back(text); }));
    EXPECT_TRUE(errors.empty());

    // 288 dpi: one pixel is 5 twips, from the page's top left; a line (10
    // twips wide) is two pixels wide.
    constexpr double kTwipsPerPixel = 5;
    const QImage page = testing::pdfPageImage(file, 1, 288);
    ASSERT_FALSE(page.isNull());
    ASSERT_GT(page.width(), page.height()) << "landscape";
    using namespace graph_report;
    const PlotPoints points = testing::graphPoints(state);
    const PlotPoint &inside = points[1];
    const PlotPoint &above = points[2];
    const PlotPoint &below = points[3];
    ASSERT_LT(pageY(above.y), 0) << "the fixture must reach past the page's top";
    // Where the segment from `from` to `to` crosses page height y (twips), in pixels.
    const auto crossing = [](const PlotPoint &from, const PlotPoint &to, double y) {
        const double x1 = pageX(from.x), y1 = pageY(from.y);
        const double x2 = pageX(to.x), y2 = pageY(to.y);
        const double x = x1 + (x2 - x1) * (y - y1) / (y2 - y1);
        return QPoint(qRound(x / kTwipsPerPixel), qRound(y / kTwipsPerPixel));
    };

    // Inside the frame the segments are drawn.
    for (const double y : {3000.0, 9000.0}) {
        const QPoint in = crossing(inside, above, y);
        EXPECT_TRUE(hasInkNear(page, in.x(), in.y(), 2)) << "up at twips y " << y;
        const QPoint down = crossing(above, below, y);
        EXPECT_TRUE(hasInkNear(page, down.x(), down.y(), 2)) << "down at twips y " << y;
    }
    // Between the clock text and the frame's top, and between the frame's
    // bottom and the page's end below the X labels: nothing.
    for (const double y : {1900.0, 2200.0, 2420.0}) {
        const QPoint up = crossing(inside, above, y);
        EXPECT_FALSE(hasInkNear(page, up.x(), up.y(), 2)) << "above the frame at twips y " << y;
        const QPoint down = crossing(above, below, y);
        EXPECT_FALSE(hasInkNear(page, down.x(), down.y(), 2)) << "above the frame at twips y " << y;
    }
    for (const double y : {10500.0, 11000.0, 11500.0}) {
        const QPoint down = crossing(above, below, y);
        EXPECT_FALSE(hasInkNear(page, down.x(), down.y(), 2)) << "below the frame at twips y " << y;
    }
    // The frame itself is whole.
    EXPECT_TRUE(hasInkNear(page, 3000 / 5, 2500 / 5, 2));
    EXPECT_TRUE(hasInkNear(page, 13605 / 5, 9940 / 5, 2));
}

} // namespace
} // namespace ampertrace
