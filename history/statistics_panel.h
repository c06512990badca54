// The history's statistics under the chart: which span they cover (between
// the markers, else the view), the figures of every lane's quantity in the
// table (each session's quantities once, the one with most readings first,
// then the derived lanes), and the buttons that copy them as text and save
// them as JSON.
#pragma once

#include "history/history_lane.h"
#include "history/statistics_table.h"
#include "history/view_span.h"
#include "log/log_writers.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;

namespace ampertrace
{

class StatisticsPanel : public QWidget
{
    Q_OBJECT

public:
    // `span`: the span the figures cover.
    explicit StatisticsPanel(std::function<ViewSpan()> span, QWidget *parent = nullptr);

    // The figures of `lanes` in the span; `marked`: it lies between the markers.
    void showFigures(const std::vector<HistoryLane> &lanes, bool marked);
    const std::vector<LaneStatistics> &figures() const { return m_figures; }
    // The figures as text, as Copy puts them on the clipboard.
    QString text() const;
    // The figures as JSON in the file at `path`.
    WriteResult save(const QString &path) const;
    // The height that shows every figure without scrolling.
    int wholeHeight() const;

signals:
    void saveAsked();

private:
    std::function<ViewSpan()> m_span;
    QLabel *m_spanLabel = nullptr;
    StatisticsTable *m_table = nullptr;
    std::vector<LaneStatistics> m_figures;
};

} // namespace ampertrace
