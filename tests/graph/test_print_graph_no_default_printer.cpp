// With no default printer known to the system (the suite runs against a
// print server that does not exist), the graph report says "printer error!".
#include "graph/print_graph_report_default.h"
#include "platform/printer/qt_printer.h"
#include "tests/graph/graph_report_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ampertrace
{
namespace
{

TEST(NoDefaultPrinter, TheGraphReportSaysPrinterError)
{
    ASSERT_NE(std::getenv("CUPS_SERVER"), nullptr) << "the suite must run with its own CUPS_SERVER";
    ASSERT_FALSE(hasDefaultPrinter());
    LogState state;
    testing::fillVoltageLog(state.log, 3);
    testing::showNewestPage(state);
    std::vector<std::string> errors;
    EXPECT_FALSE(PrintGraphReportOnDefaultPrinter(
        testing::scale100Texts(), testing::graphPointsOf(state),
        [&](std::string_view text) { errors.emplace_back(text); }));
    EXPECT_EQ(errors, std::vector<std::string>{"printer error!"});
}

} // namespace
} // namespace ampertrace
