// The printed graph report: the graph window's current chart on one A4
// landscape page, with its title, the data window's clock text, the axis
// labels as the window shows them, a framed grid and the page's points.
#pragma once

#include "log/page_window.h"
#include "platform/printer/printer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ampertrace
{

inline constexpr std::string_view kGraphReportHeading = "Ampertrace Graph Report";
inline constexpr std::string_view kPrinterErrorText = "printer error!";

// Layout, in twips from the top left of the printable area.
namespace graph_report
{
inline constexpr std::int32_t kLeft = 3000;   // frame, and chart x 0
inline constexpr std::int32_t kTop = 2500;    // frame, and chart y 0
inline constexpr std::int32_t kRight = 13605; // frame
inline constexpr std::int32_t kBottom = 9940; // frame
inline constexpr std::int32_t kZeroLineY = 6226;
inline constexpr std::int32_t kTwipsPerPixel = 15; // chart pixels to the page
inline constexpr std::int32_t kTickStep = 105;     // 7 chart pixels
inline constexpr std::int32_t kTickTop = 9880;
inline constexpr int kTickCount = 100;
inline constexpr std::int32_t kGridStep = 414;
inline constexpr int kGridLines = 17;
inline constexpr std::int32_t kDotRadius = 30;
inline constexpr std::int32_t kYLabelX = 2500;
inline constexpr std::int32_t kYLabelTop = 2834; // 80 above the first grid line
inline constexpr std::int32_t kXLabelY = 10000;
inline constexpr std::array<std::int32_t, 3> kXLabelX{3105, 8230, 13470};
inline constexpr std::int32_t kClockX = 7000;
inline constexpr std::int32_t kClockY = 1500;
inline constexpr std::int32_t kTitleX = 5300;
inline constexpr std::int32_t kTitleY = 800;

// Where a point of the graph chart (pixels) lies on the page.
constexpr std::int32_t pageX(std::int32_t chartX)
{
    return kLeft + kTwipsPerPixel * chartX;
}
constexpr std::int32_t pageY(std::int32_t chartY)
{
    return kTop + kTwipsPerPixel * chartY;
}
} // namespace graph_report

// The texts the graph window and the data window show when the report is asked for.
struct GraphReportTexts {
    // Y-axis labels top to bottom: Label8(0) to Label8(7), Label6, Label8(9) to Label8(16).
    std::array<std::string, 17> yLabels;
    // X-axis labels numlabel1(0), numlabel1(1), numlabel1(2).
    std::array<std::string, 3> xLabels;
    // Caption of the data window's clock label: date, a blank, time.
    std::string clockText;
};

// Fills entries 1 to n of `points` with the current page's points in the
// graph chart's pixels, as the graph window's paint does, and returns n: the
// page's record count, or 0 while the log is empty.
using GraphPointsFill = std::function<std::int32_t(PlotPoints &points)>;

// Prints the report on `printer` and ends the document. The points are
// filled once the frame and grid are printed. On any failure the document
// is aborted, so nothing of it is printed, `showError` is given
// "printer error!" and false is returned.
bool PrintGraphReport(Printer &printer, const GraphReportTexts &texts,
                      const GraphPointsFill &fillPoints, const ReportErrorSink &showError);

} // namespace ampertrace
