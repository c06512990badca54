// Time of the two printed reports written to a PDF file: the data report of
// a full log (50000 records, 1389 pages; goal under 10 s) and the graph
// report of a full page (goal under 200 ms). Prints its figures; runs
// offscreen unless a platform is set. Usage: bench_print_reports [folder]
#include "chart/chart_math.h"
#include "datalog/print_data_report.h"
#include "graph/print_graph_report.h"
#include "log/log_state.h"
#include "platform/printer/qt_printer.h"
#include "platform/printer/recording_printer.h"
#include "tests/support/frame_records.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using namespace ampertrace;

namespace
{

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time of this process: on a busy machine the wall time says more
// about the other processes than about the report.
double cpuMilliseconds()
{
    return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

void fullLog(LogState &state)
{
    for (std::int32_t n = 1; n <= ReadingLog::kCapacity; ++n) {
        const int display = static_cast<int>(std::lround(19000 * std::fabs(std::sin(n / 50.0))));
        testing::appendFrameRecord(state.log,
                                   testing::voltageFrame(display, 1, (n / 300) % 2 == 1));
    }
    state.page.pageFirst = ReadingLog::kCapacity - kPageSize + 1;
    state.page.pageCount = kPageSize;
    state.chartRange = 20;
}

GraphReportTexts graphTexts()
{
    // The window's 16 scale labels with its zero label in the middle.
    GraphReportTexts texts;
    const std::vector<std::string> labels = yAxisLabels(kGraphChart, 20);
    for (std::size_t k = 0; k < 16 && k < labels.size(); ++k)
        texts.yLabels[k < 8 ? k : k + 1] = labels[k];
    texts.yLabels[8] = "0";
    texts.xLabels = {"49901", "49950", "50000"};
    texts.clockText = "2024-05-03 14:07:09";
    return texts;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir scratch;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();

    LogState state;
    fullLog(state);
    const auto failed = [](std::string_view text) {
        std::fprintf(stderr, "report failed: %.*s\n", int(text.size()), text.data());
    };

    RecordingPrinter counter;
    PrintDataReport(counter, state.log, state.log.recordCount(), "2024-05-03", failed);

    const std::string dataPath = (folder + QStringLiteral("/data-report.pdf")).toStdString();
    auto start = Clock::now();
    const double cpuStart = cpuMilliseconds();
    {
        const auto printer = makePdfFilePrinter(dataPath);
        PrintDataReport(*printer, state.log, state.log.recordCount(), "2024-05-03", failed);
    }
    const double dataMs = millisecondsSince(start);
    const double dataCpuMs = cpuMilliseconds() - cpuStart;
    std::printf("data report, %d records: %d pages, %.0f ms (%.0f ms processor time), %.1f MB PDF "
                "(goal: under 10000 ms)\n",
                state.log.recordCount(), counter.pageCount(), dataMs, dataCpuMs,
                static_cast<double>(QFileInfo(QString::fromStdString(dataPath)).size()) / 1e6);

    const std::string graphPath = (folder + QStringLiteral("/graph-report.pdf")).toStdString();
    const GraphReportTexts texts = graphTexts();
    std::vector<double> times;
    for (int run = 0; run < 20; ++run) {
        start = Clock::now();
        const auto printer = makePdfFilePrinter(graphPath);
        PrintGraphReport(
            *printer, texts,
            [&state](PlotPoints &points) { return fillPlotPoints(state, kGraphChart, points); },
            failed);
        times.push_back(millisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    std::printf("graph report, full page: median %.1f ms, fastest %.1f ms, slowest %.1f ms of %zu "
                "(goal: under 200 ms)\n",
                times[times.size() / 2], times.front(), times.back(), times.size());
    return 0;
}
