// The four page operations that move the shared page window, each followed
// by the refresh of the panel chart and, when due, the graph chart.
#pragma once

#include "log/log_state.h"

namespace ampertrace
{

class ChartView;

// Who started a page operation: the graph window's own buttons always
// refresh the graph chart; everyone else only while it is shown.
enum class PageCaller { Panel, GraphWindow };

class PageOperations
{
public:
    explicit PageOperations(LogState &state);

    void setPanelChart(ChartView *chart) { m_panel = chart; }
    void setGraphChart(ChartView *chart) { m_graph = chart; }

    // Each returns false when its guard refuses; then nothing at all happens.
    bool goFirstPage(PageCaller caller = PageCaller::Panel);
    bool goPreviousPage(PageCaller caller = PageCaller::Panel);
    bool goNewestPage(PageCaller caller = PageCaller::Panel);
    bool goNextPage(PageCaller caller = PageCaller::Panel);

private:
    void refresh(PageCaller caller);

    LogState &m_state;
    ChartView *m_panel = nullptr;
    ChartView *m_graph = nullptr;
};

} // namespace ampertrace
