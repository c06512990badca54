// A chart of the current page as a widget: the light grey box both charts
// are (Picture1), its points computed from the log at each paint, the red
// plot drawn on it, and a pointer readout that each chart shapes its own way.
// The panel's trend chart and the graph window's chart differ only in their
// geometry and their readout.
#pragma once

#include "chart/chart_geometry.h"
#include "log/log_state.h"

#include <QWidget>

namespace ampertrace
{

class PageChart : public QWidget
{
    Q_OBJECT
public:
    PageChart(LogState &state, const ChartGeometry &geometry, QWidget *parent = nullptr);

    // Computes this chart's points now (the readout reads them) and redraws it.
    void Picture1_Paint();
    // The points of the last paint, indexed 1 to the page's count.
    const PlotPoints &points() const { return m_points; }

    // The readout for a pointer at `pos` in the box's pixels, as a move there does it.
    void pointerAt(QPointF pos);

protected:
    // The record under point `c` of the chart, 0 for none (no reading there,
    // a reading the chart leaves out, or the points were never computed for
    // this page).
    std::int32_t recordAtPoint(int c) const;
    const ChartGeometry &geometry() const { return m_geometry; }
    LogState &state() const { return m_state; }

    // The readout with the pointer over the plot at (x, y), and without it.
    virtual void showReadout(QPointF pos) = 0;
    virtual void hideReadout() = 0;

    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    LogState &m_state;
    const ChartGeometry &m_geometry;
    PlotPoints m_points;
};

} // namespace ampertrace
