// The graph window's chart box (Picture1): the current page drawn large, with
// its pointer readout of three labels and a line. Its window gives it its size.
#pragma once

#include "log_state.h"

#include <QWidget>

class QLabel;

namespace ampertrace
{

class LineControl;

class GraphChart : public QWidget
{
    Q_OBJECT
public:
    explicit GraphChart(LogState &state, QWidget *parent = nullptr);

    // Computes this chart's points (and the shared plotPoints) now and redraws it.
    void Picture1_Paint();

    const PlotPoints &points() const { return m_points; }

    // The readout for a pointer at (x, y) in the box's pixels, as a move there does it.
    void pointerAt(QPointF pos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void hideReadout();
    void setReadoutTexts(const QString &function, const QString &value, const QString &time);

    LogState &m_state;
    PlotPoints m_points;        // this chart's own points, which its readout reads
    QLabel *m_label1 = nullptr; // function name, at the top edge
    QLabel *m_label2 = nullptr; // value and unit, follows the pointer
    QLabel *m_label3 = nullptr; // time stamp, near the bottom edge
    LineControl *m_line1 = nullptr;
};

} // namespace ampertrace
