// The panel's trend chart: the inside of the chart box, where pixel (0, 0) is
// the chart's origin, with its pointer readout box and pointer line.
#pragma once

#include "log_state.h"

#include <QWidget>

class QLabel;

namespace ampertrace
{

class LineControl;

class TrendChart : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kReadoutWidth = 99; // Label12, border included
    static constexpr int kReadoutHeight = 26;

    explicit TrendChart(LogState &state, QWidget *parent = nullptr);

    // The two captions beside "FUN:" and "TIME:" that the readout writes.
    void setReadoutLabels(QLabel *functionLabel, QLabel *timeLabel);

    // Computes this chart's points (and the shared plotPoints) now and redraws it completely.
    void Picture1_Paint();
    // Erases the chart to its light grey and draws it again.
    void repaintChart();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void showReadout(int x, int y);
    void hideReadout();
    void setReadoutTexts(const QString &box, const QString &function, const QString &time);

    LogState &m_state;
    PlotPoints m_points; // this chart's own points, which its readout reads
    LineControl *m_line1;
    QLabel *m_label12;
    QLabel *m_functionLabel = nullptr;
    QLabel *m_timeLabel = nullptr;
};

} // namespace ampertrace
