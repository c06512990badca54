// The four page operations: their guards, the page they move to, and the
// refresh they send to the two charts.
#include "log/chart_view.h"
#include "log/log_state.h"
#include "log/page_operations.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ampertrace
{
namespace
{

// A chart that writes every call into a journal shared with the other chart,
// so the order across both charts shows.
class RecordingChart : public ChartView
{
public:
    RecordingChart(std::string name, std::vector<std::string> &journal, const LogState &state)
        : m_name(std::move(name)), m_journal(journal), m_state(state)
    {
    }

    void setPageLabels(std::int32_t pageFirst) override
    {
        m_journal.push_back(m_name + ".labels " + std::to_string(pageFirst));
    }
    // Notes the page the chart would paint, to show the state changed first.
    void repaintChart() override
    {
        m_journal.push_back(m_name + ".repaint " + std::to_string(m_state.page.pageFirst) + "+" +
                            std::to_string(m_state.page.pageCount));
    }
    bool isChartShown() const override
    {
        ++queries;
        return shown;
    }

    bool shown = false;
    mutable int queries = 0;

private:
    std::string m_name;
    std::vector<std::string> &m_journal;
    const LogState &m_state;
};

enum class Op { First, Previous, Newest, Next };

const char *opName(Op op)
{
    switch (op) {
    case Op::First:
        return "goFirstPage";
    case Op::Previous:
        return "goPreviousPage";
    case Op::Newest:
        return "goNewestPage";
    case Op::Next:
        return "goNextPage";
    }
    return "?";
}

struct Page {
    std::int32_t first;
    std::int32_t count;
    bool browsing;
    bool operator==(const Page &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Page &p)
{
    return os << "{first " << p.first << ", count " << p.count
              << (p.browsing ? ", browsing}" : ", following}");
}

class PageOperationsTest : public ::testing::Test
{
protected:
    PageOperationsTest()
    {
        ops.setPanelChart(&panel);
        ops.setGraphChart(&graph);
    }

    void setRecords(std::int32_t n)
    {
        while (state.log.recordCount() < n)
            state.log.openNextRecord();
    }
    void setPage(Page p)
    {
        state.page.pageFirst = p.first;
        state.page.pageCount = p.count;
        state.page.pageBrowsing = p.browsing;
    }
    Page page() const
    {
        return {state.page.pageFirst, state.page.pageCount, state.page.pageBrowsing};
    }
    bool run(Op op, PageCaller caller = PageCaller::Panel)
    {
        switch (op) {
        case Op::First:
            return ops.goFirstPage(caller);
        case Op::Previous:
            return ops.goPreviousPage(caller);
        case Op::Newest:
            return ops.goNewestPage(caller);
        case Op::Next:
            return ops.goNextPage(caller);
        }
        return false;
    }
    // The refresh of an accepted operation that ended on `p`.
    static std::vector<std::string> refreshOf(Page p, bool withGraph)
    {
        const std::string labels = "labels " + std::to_string(p.first);
        const std::string repaint =
            "repaint " + std::to_string(p.first) + "+" + std::to_string(p.count);
        std::vector<std::string> calls{"panel." + labels, "panel." + repaint};
        if (withGraph) {
            calls.push_back("graph." + labels);
            calls.push_back("graph." + repaint);
        }
        return calls;
    }

    LogState state;
    PageOperations ops{state};
    std::vector<std::string> journal;
    RecordingChart panel{"panel", journal, state};
    RecordingChart graph{"graph", journal, state};
};

struct PageCase {
    const char *what;
    std::int32_t records;
    Page before;
    Op op;
    std::optional<Page> after; // none: refused
};

std::ostream &operator<<(std::ostream &os, const PageCase &c)
{
    return os << c.what;
}

class PageOperationCases : public PageOperationsTest, public ::testing::WithParamInterface<PageCase>
{
};

constexpr Page kStart{1, 0, false};

const PageCase kPageCases[] = {
    // An empty log refuses everything, also with a page left over from before a clear.
    {"empty log: first", 0, kStart, Op::First, {}},
    {"empty log: previous", 0, kStart, Op::Previous, {}},
    {"empty log: newest", 0, kStart, Op::Newest, {}},
    {"empty log: next", 0, kStart, Op::Next, {}},
    {"cleared log, old page 201: previous", 0, {201, 50, false}, Op::Previous, {}},
    {"cleared log, old page 201: newest", 0, {201, 50, false}, Op::Newest, {}},
    // Up to 100 records everything is on page 1.
    {"1 record: newest", 1, kStart, Op::Newest, Page{1, 1, false}},
    {"57 records: newest", 57, {1, 56, false}, Op::Newest, Page{1, 57, false}},
    {"100 records: newest", 100, {1, 99, false}, Op::Newest, Page{1, 100, false}},
    {"1 record: first", 1, {1, 1, false}, Op::First, {}},
    {"100 records: first", 100, {1, 100, false}, Op::First, {}},
    {"100 records: previous", 100, {1, 100, false}, Op::Previous, {}},
    {"100 records: next", 100, {1, 100, false}, Op::Next, {}},
    // A new page starts with one point at 101, 201, ...
    {"101 records: newest", 101, {1, 100, false}, Op::Newest, Page{101, 1, false}},
    {"200 records: newest", 200, {101, 99, false}, Op::Newest, Page{101, 100, false}},
    {"50000 records: newest", 50000, {49901, 99, false}, Op::Newest, Page{49901, 100, false}},
    {"newest from browsing ends browsing", 250, {1, 100, true}, Op::Newest, Page{201, 50, false}},
    // goFirstPage needs more than one page.
    {"101 records following: first", 101, {101, 1, false}, Op::First, Page{1, 100, true}},
    // goNextPage needs at least 101 records from pageFirst on.
    {"101 records on page 1: next", 101, {1, 100, true}, Op::Next, {}},
    {"102 records on page 1: next", 102, {1, 100, true}, Op::Next, Page{101, 2, false}},
    {"150 records on page 1: next resumes following",
     150,
     {1, 100, true},
     Op::Next,
     Page{101, 50, false}},
    {"201 records on page 1: next keeps browsing",
     201,
     {1, 100, true},
     Op::Next,
     Page{101, 100, true}},
    {"201 records on page 101: next", 201, {101, 100, true}, Op::Next, {}},
    {"201 records on page 101: newest", 201, {101, 100, true}, Op::Newest, Page{201, 1, false}},
    {"300 records on page 101: next reaches a full newest page",
     300,
     {101, 100, true},
     Op::Next,
     Page{201, 100, false}},
    // goPreviousPage walks back to page 1 and no further.
    {"250 records following: previous", 250, {201, 50, false}, Op::Previous, Page{101, 100, true}},
    {"250 records on page 101: previous", 250, {101, 100, true}, Op::Previous, Page{1, 100, true}},
    {"250 records on page 1: previous", 250, {1, 100, true}, Op::Previous, {}},
};

INSTANTIATE_TEST_SUITE_P(Guards, PageOperationCases, ::testing::ValuesIn(kPageCases));

// Every case with the graph window hidden and shown: the page moves as the
// table says, the panel is relabelled and repainted after the move, the graph
// only while shown; a refused operation changes nothing and calls nothing.
TEST_P(PageOperationCases, MovesThePageAndRefreshesTheCharts)
{
    const PageCase &c = GetParam();
    setRecords(c.records);
    for (const bool graphShown : {false, true}) {
        SCOPED_TRACE(graphShown ? "graph shown" : "graph hidden");
        setPage(c.before);
        journal.clear();
        graph.shown = graphShown;
        graph.queries = 0;

        const bool accepted = run(c.op);

        EXPECT_EQ(accepted, c.after.has_value()) << opName(c.op);
        EXPECT_EQ(page(), c.after.value_or(c.before));
        EXPECT_EQ(journal, c.after ? refreshOf(*c.after, graphShown) : std::vector<std::string>{});
        if (!c.after) {
            EXPECT_EQ(graph.queries, 0) << "a refused operation asks nothing either";
        }
        EXPECT_EQ(state.log.recordCount(), c.records) << "page operations never touch the log";
    }
}

// The graph window's own buttons refresh its chart whether or not it is shown;
// refused, they do nothing there either.
TEST_P(PageOperationCases, FromTheGraphWindowAlwaysRefreshesTheGraph)
{
    const PageCase &c = GetParam();
    setRecords(c.records);
    setPage(c.before);
    graph.shown = false;

    const bool accepted = run(c.op, PageCaller::GraphWindow);

    EXPECT_EQ(accepted, c.after.has_value());
    EXPECT_EQ(page(), c.after.value_or(c.before));
    EXPECT_EQ(journal, c.after ? refreshOf(*c.after, true) : std::vector<std::string>{});
}

TEST_F(PageOperationsTest, WalksTheWholeLogBackAndForth)
{
    setRecords(250);
    ASSERT_TRUE(ops.goNewestPage());
    EXPECT_EQ(page(), (Page{201, 50, false}));
    ASSERT_TRUE(ops.goPreviousPage());
    ASSERT_TRUE(ops.goPreviousPage());
    EXPECT_EQ(page(), (Page{1, 100, true}));
    EXPECT_FALSE(ops.goPreviousPage());
    ASSERT_TRUE(ops.goNextPage());
    EXPECT_EQ(page(), (Page{101, 100, true}));
    ASSERT_TRUE(ops.goNextPage());
    EXPECT_EQ(page(), (Page{201, 50, false})) << "the newest page: following again";
    EXPECT_FALSE(ops.goNextPage());
}

// Records stored while browsing do not move the page, but they can open the
// way forward: with 101 records page 1 has no next page, with 102 it has.
TEST_F(PageOperationsTest, RecordsStoredWhileBrowsingOpenTheNextPage)
{
    setRecords(101);
    ASSERT_TRUE(ops.goFirstPage());
    EXPECT_FALSE(ops.goNextPage());
    setRecords(102);
    EXPECT_EQ(page(), (Page{1, 100, true}));
    ASSERT_TRUE(ops.goNextPage());
    EXPECT_EQ(page(), (Page{101, 2, false}));
}

TEST_F(PageOperationsTest, WorksWithoutChartsAttached)
{
    PageOperations bare(state);
    setRecords(150);
    EXPECT_TRUE(bare.goNewestPage(PageCaller::GraphWindow));
    EXPECT_TRUE(bare.goFirstPage());
    EXPECT_TRUE(bare.goNextPage());
    EXPECT_EQ(page(), (Page{101, 50, false}));
}

} // namespace
} // namespace ampertrace
