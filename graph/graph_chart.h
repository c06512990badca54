// The graph window's chart box (Picture1): the current page drawn large, with
// its pointer readout of three labels and a line. Its window gives it its size.
#pragma once

#include "chart/page_chart.h"

class QLabel;

namespace ampertrace
{

class LineControl;

class GraphChart : public PageChart
{
    Q_OBJECT
public:
    explicit GraphChart(LogState &state, QWidget *parent = nullptr);

protected:
    void showReadout(QPointF pos) override;
    void hideReadout() override;

private:
    void setReadoutTexts(const QString &function, const QString &value, const QString &time);

    QLabel *m_label1 = nullptr; // function name, at the top edge
    QLabel *m_label2 = nullptr; // value and unit, follows the pointer
    QLabel *m_label3 = nullptr; // time stamp, near the bottom edge
    LineControl *m_line1 = nullptr;
};

} // namespace ampertrace
