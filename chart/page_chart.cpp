#include "chart/page_chart.h"

#include "chart/chart_math.h"
#include "chart/chart_painter.h"

#include <QMouseEvent>
#include <QPainter>

namespace ampertrace
{

PageChart::PageChart(LogState &state, const ChartGeometry &geometry, QWidget *parent)
    : QWidget(parent), m_state(state), m_geometry(geometry)
{
    setObjectName(QStringLiteral("Picture1"));
    // The light grey background is filled in before every paint, so each
    // paint starts from an erased chart.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, kChartBackground);
    setPalette(background);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
}

void PageChart::Picture1_Paint()
{
    // The points are wanted at once (the pointer readout reads them); the
    // drawing itself follows in the paint event.
    fillPlotPoints(m_state, m_geometry, m_points);
    update();
}

void PageChart::paintEvent(QPaintEvent *)
{
    const std::int32_t count = fillPlotPoints(m_state, m_geometry, m_points);
    QPainter painter(this);
    drawChart(painter, m_geometry, m_points, count);
}

void PageChart::mouseMoveEvent(QMouseEvent *event)
{
    pointerAt(event->position());
}

void PageChart::leaveEvent(QEvent *)
{
    hideReadout();
}

void PageChart::pointerAt(QPointF pos)
{
    if (!isOverChart(pos.x(), pos.y(), width(), height())) {
        hideReadout();
        return;
    }
    showReadout(pos);
}

std::int32_t PageChart::recordAtPoint(int c) const
{
    const std::int32_t number =
        pointHasReadout(c, m_state.page.pageCount) ? m_points[c].record : 0;
    return number >= 1 && number <= ReadingLog::kCapacity ? number : 0;
}

} // namespace ampertrace
