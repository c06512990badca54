#include "print_graph_report.h"

#include <exception>

namespace ampertrace
{

namespace
{

using namespace graph_report;

template <typename Item>
void printAt(Printer &printer, std::int32_t x, std::int32_t y, const Item &item)
{
    printer.setCurrentX(x);
    printer.setCurrentY(y);
    printer.print(item);
}

void dot(Printer &printer, const PlotPoint &point)
{
    printer.circle(pageX(point.x), pageY(point.y), kDotRadius);
}

void printReport(Printer &printer, const GraphReportTexts &texts, const GraphPointsFill &fillPoints)
{
    printer.setPaperSize(kPaperA4);
    printer.setOrientation(kOrientationLandscape);

    printer.setFontName("Courier");
    printer.setFontSize(1);
    printer.setFontName("Arial");
    printer.setFontSize(24);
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
        printer.setFillStyle(kFillStyleSolid);
        if (count == 1)
            dot(printer, points[1]);
        for (std::int32_t i = 2; i <= count; ++i) {
            printer.line(pageX(points[i].x), pageY(points[i].y), pageX(points[i - 1].x),
                         pageY(points[i - 1].y));
            dot(printer, points[i]);
            dot(printer, points[i - 1]);
        }
    }
    printer.endDoc();
}

} // namespace

bool PrintGraphReport(Printer &printer, const GraphReportTexts &texts,
                      const GraphPointsFill &fillPoints, const ReportErrorSink &showError)
{
    try {
        printReport(printer, texts, fillPoints);
        return true;
    } catch (const std::exception &) {
        // A document left open would come out later, glued to the next one.
        printer.abortDoc();
        if (showError)
            showError(kPrinterErrorText);
        return false;
    }
}

} // namespace ampertrace
