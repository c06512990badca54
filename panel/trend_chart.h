// The panel's trend chart: the inside of the chart box, where pixel (0, 0) is
// the chart's origin, with its pointer readout box and pointer line.
#pragma once

#include "chart/page_chart.h"

class QLabel;

namespace ampertrace
{

class LineControl;

class TrendChart : public PageChart
{
    Q_OBJECT
public:
    static constexpr int kReadoutWidth = 99; // Label12, border included
    static constexpr int kReadoutHeight = 26;

    explicit TrendChart(LogState &state, QWidget *parent = nullptr);

    // The two captions beside "FUN:" and "TIME:" that the readout writes.
    void setReadoutLabels(QLabel *functionLabel, QLabel *timeLabel);

    // Erases the chart to its light grey and draws it again.
    void repaintChart() { Picture1_Paint(); }

protected:
    void showReadout(QPointF pos) override;
    void hideReadout() override;

private:
    void setReadoutTexts(const QString &box, const QString &function, const QString &time);

    LineControl *m_line1;
    QLabel *m_label12;
    QLabel *m_functionLabel = nullptr;
    QLabel *m_timeLabel = nullptr;
};

} // namespace ampertrace
