#include "chart/chart_painter.h"

#include "chart/chart_math.h"

#include <QPainter>
#include <QPen>

namespace ampertrace
{

namespace
{

QPen cosmeticPen(const QColor &color)
{
    QPen pen(color, 1);
    pen.setCosmetic(true);
    return pen;
}

} // namespace

void drawChart(QPainter &painter, const ChartGeometry &chart, const PlotPoints &points,
               std::int32_t pointCount)
{
    painter.setRenderHint(QPainter::Antialiasing, false);

    painter.setPen(cosmeticPen(Qt::black));
    painter.drawLine(0, chart.zeroY, chart.lineEnd, chart.zeroY);

    QPen dotted = cosmeticPen(kChartGridSilver);
    dotted.setDashPattern({3, 3});
    painter.setPen(dotted);
    for (const int y : chart.gridY)
        painter.drawLine(0, y, chart.lineEnd, y);

    painter.setPen(cosmeticPen(kChartGridSilver));
    for (int i = 1; i <= kChartTickCount; ++i) {
        const int x = chartPointX(chart, i);
        painter.drawLine(x, chart.tickTop, x, chart.tickBottom);
    }

    if (pointCount <= 0)
        return;

    painter.setPen(cosmeticPen(kChartPointRed));
    painter.setBrush(kChartPointRed);
    const auto point = [&](std::int32_t i) { return QPoint(points[i].x, points[i].y); };
    const auto dot = [&](std::int32_t i) {
        painter.drawEllipse(point(i), kChartDotRadius, kChartDotRadius);
    };
    walkPlot(
        points, pointCount,
        [&](std::int32_t from, std::int32_t to) { painter.drawLine(point(from), point(to)); }, dot);
}

} // namespace ampertrace
