// The graph report through the real print spooler onto its PDF printer: one
// landscape page with ink where the points are, and a report that fails
// part way never coming out.
#include "platform/printer/qt_printer.h"
#include "tests/graph/graph_report_fixture.h"
#include "tests/support/print_spooler_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ampertrace
{
namespace
{

using GraphReportSpooler = testing::SpoolerTest;

TEST_F(GraphReportSpooler, OneLandscapePageWithInkWhereThePointsAre)
{
    LogState state;
    state.chartRange = 10;
    // A page of 40 records rising from -9.75 to 9.75 V (22.000V range).
    for (int n = 0; n < 40; ++n) {
        const int display = std::abs(-9750 + 500 * n);
        testing::appendFrameRecord(state.log, testing::voltageFrame(display, 1, n < 20));
    }
    testing::showNewestPage(state);
    const QString title = testing::uniqueJobTitle();
    std::vector<std::string> errors;
    ASSERT_TRUE(PrintGraphReport(*makeDefaultPrinter(title.toStdString()), testing::scale100Texts(),
                                 testing::graphPointsOf(state),
                                 [&](std::string_view text) { errors.emplace_back(text); }));
    EXPECT_TRUE(errors.empty());

    const QStringList arrived = collect(title);
    ASSERT_EQ(arrived.size(), 1) << arrived.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(testing::pdfPageCount(arrived[0]), 1);

    // 72 dpi: one pixel is one point, 20 twips. The spooler puts the landscape
    // page on upright A4 paper, turned a quarter to the left: the landscape
    // page's left edge runs along the sheet's bottom.
    const QImage page = testing::pdfPageImage(arrived[0], 1, 72);
    ASSERT_FALSE(page.isNull());
    const bool turned = page.height() > page.width();
    const QPointF origin = printableOrigin(QPageLayout::Landscape);
    auto pixel = [&](std::int32_t twipsX, std::int32_t twipsY) {
        const double x = origin.x() + twipsX / 20.0;
        const double y = origin.y() + twipsY / 20.0;
        return turned ? QPoint(int(y + 0.5), int(page.height() - x + 0.5))
                      : QPoint(int(x + 0.5), int(y + 0.5));
    };
    const PlotPoints points = testing::graphPoints(state);
    for (std::int32_t i = 1; i <= 40; ++i) {
        const PlotPoint &p = points[i];
        const QPoint at = pixel(graph_report::pageX(p.x), graph_report::pageY(p.y));
        EXPECT_TRUE(testing::hasInkIn(page, QRect(at - QPoint(1, 1), QSize(3, 3))))
            << "point " << i;
    }
    // Right of the last point, between two grid lines: nothing.
    const QPoint empty = pixel(3000 + 105 * 70, 2500 + 414 * 3 + 207);
    EXPECT_FALSE(testing::hasInkIn(page, QRect(empty - QPoint(4, 4), QSize(9, 9))));
    // The frame's corners.
    EXPECT_TRUE(testing::hasInkIn(page, QRect(pixel(3000, 2500) - QPoint(1, 1), QSize(3, 3))));
    EXPECT_TRUE(testing::hasInkIn(page, QRect(pixel(13605, 9940) - QPoint(1, 1), QSize(3, 3))));
}

TEST_F(GraphReportSpooler, AFailedReportNeverComesOut)
{
    LogState state;
    testing::fillVoltageLog(state.log, 20);
    testing::showNewestPage(state);
    const QString title = testing::uniqueJobTitle();
    {
        const std::unique_ptr<Printer> printer = makeDefaultPrinter(title.toStdString());
        testing::FailingPrinter failing(*printer, testing::FailingPrinter::At::Circle, 5);
        std::vector<std::string> errors;
        EXPECT_FALSE(PrintGraphReport(failing, testing::scale100Texts(),
                                      testing::graphPointsOf(state),
                                      [&](std::string_view text) { errors.emplace_back(text); }));
        EXPECT_EQ(errors, std::vector<std::string>{"printer error!"});
    }
    EXPECT_EQ(collect(title), QStringList{});
}

} // namespace
} // namespace ampertrace
