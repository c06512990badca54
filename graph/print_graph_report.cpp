#include "graph/print_graph_report.h"

#include "chart/chart_math.h"

namespace ampertrace
{

namespace
{

using namespace graph_report;

void dot(Printer &printer, const PlotPoint &point)
{
    printer.circle(pageX(point.x), pageY(point.y), kDotRadius);
}

void printReport(Printer &printer, const GraphReportTexts &texts, const GraphPointsFill &fillPoints)
{
    printer.setPaperSize(kPaperA4);
    printer.setOrientation(kOrientationLandscape);

    setReportFont(printer, 24);
    printer.setFontBold(true);
    printAt(printer, kTitleX, kTitleY, kGraphReportHeading);
    printer.setFontSize(10); // the face stays Arial
    printer.setFontBold(false);

    for (std::size_t k = 0; k < texts.yLabels.size(); ++k)
        printAt(printer, kYLabelX, kYLabelTop + kGridStep * static_cast<std::int32_t>(k),
                texts.yLabels[k]);
    for (std::size_t k = 0; k < texts.xLabels.size(); ++k)
        printAt(printer, kXLabelX[k], kXLabelY, texts.xLabels[k]);
    printAt(printer, kClockX, kClockY, texts.clockText);

    printer.setDrawStyle(kDrawStyleSolid);
    printer.line(kLeft, kTop, kRight, kTop);
    printer.line(kLeft, kBottom, kRight, kBottom);
    printer.line(kLeft, kTop, kLeft, kBottom);
    printer.line(kRight, kTop, kRight, kBottom);
    printer.line(kLeft, kZeroLineY, kRight, kZeroLineY);
    for (std::int32_t i = 1; i <= kTickCount; ++i)
        printer.line(kLeft + kTickStep * i, kTickTop, kLeft + kTickStep * i, kBottom);

    printer.setDrawStyle(kDrawStyleDot);
    for (std::int32_t i = 1; i <= kGridLines; ++i)
        printer.line(kLeft, kTop + kGridStep * i, kRight, kTop + kGridStep * i);
    printer.setDrawStyle(kDrawStyleSolid);

    PlotPoints points;
    const std::int32_t count = fillPoints ? fillPoints(points) : 0;
    if (count >= 1) {
        // Points beyond the scale and the lines to them stop at the frame, as
        // on screen, instead of running through the labels and the title.
        printer.setClip(kLeft, kTop, kRight, kBottom);
        printer.setFillStyle(kFillStyleSolid);
        walkPlot(
            points, count,
            [&](std::int32_t from, std::int32_t to) {
                printer.line(pageX(points[from].x), pageY(points[from].y), pageX(points[to].x),
                             pageY(points[to].y));
            },
            [&](std::int32_t i) { dot(printer, points[i]); });
    }
    printer.endDoc();
}

} // namespace

bool PrintGraphReport(Printer &printer, const GraphReportTexts &texts,
                      const GraphPointsFill &fillPoints, const ReportErrorSink &showError)
{
    return runReport(printer, kPrinterErrorText, showError,
                     [&] { printReport(printer, texts, fillPoints); });
}

} // namespace ampertrace
