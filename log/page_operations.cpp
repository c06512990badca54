#include "log/page_operations.h"

#include "log/chart_view.h"

namespace ampertrace
{

PageOperations::PageOperations(LogState &state) : m_state(state) {}

bool PageOperations::goFirstPage(PageCaller caller)
{
    const std::int32_t n = m_state.log.recordCount();
    if (n < kPageSize + 1)
        return false; // everything already fits on the first page
    PageWindow &page = m_state.page;
    page.pageBrowsing = true;
    page.pageFirst = 1;
    page.pageCount = kPageSize;
    refresh(caller);
    return true;
}

bool PageOperations::goPreviousPage(PageCaller caller)
{
    const std::int32_t n = m_state.log.recordCount();
    PageWindow &page = m_state.page;
    if (page.pageFirst < kPageSize + 1 || n < 1)
        return false;
    page.pageBrowsing = true;
    page.pageFirst -= kPageSize;
    page.pageCount = kPageSize;
    refresh(caller);
    return true;
}

bool PageOperations::goNewestPage(PageCaller caller)
{
    const std::int32_t n = m_state.log.recordCount();
    if (n < 1)
        return false;
    PageWindow &page = m_state.page;
    page.pageBrowsing = false;
    page.pageCount = (n - 1) % kPageSize + 1; // 1 to 100: a full last page counts 100
    page.pageFirst = n - page.pageCount + 1;
    refresh(caller);
    return true;
}

bool PageOperations::goNextPage(PageCaller caller)
{
    const std::int32_t n = m_state.log.recordCount();
    PageWindow &page = m_state.page;
    // Needs at least 101 records from pageFirst on: a single record beyond the
    // current page is reached only through goNewestPage.
    if (n - page.pageFirst < kPageSize + 1 || n < 1)
        return false;
    page.pageBrowsing = true;
    page.pageFirst += kPageSize;
    const std::int32_t left = n - page.pageFirst + 1;
    if (left <= kPageSize) {
        page.pageCount = left; // the newest page: follow new data again
        page.pageBrowsing = false;
    } else {
        page.pageCount = kPageSize;
    }
    refresh(caller);
    return true;
}

void PageOperations::refresh(PageCaller caller)
{
    const std::int32_t first = m_state.page.pageFirst;
    if (m_panel) {
        m_panel->setPageLabels(first);
        m_panel->repaintChart();
    }
    // The graph window's own buttons always refresh its chart; everyone else
    // only while that window is shown.
    if (m_graph && (caller == PageCaller::GraphWindow || m_graph->isChartShown())) {
        m_graph->setPageLabels(first);
        m_graph->repaintChart();
    }
}

} // namespace ampertrace
