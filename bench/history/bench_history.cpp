// What the history costs on a big session: a journal of a million readings
// over six days (bench/history/big_session.h). Prints, from one run
// (offscreen unless QT_QPA_PLATFORM says otherwise; the journal in a
// temporary folder, or kept in the folder given as the first argument and
// used again by later runs):
// - reading the session with its levels (the loader alone);
// - the window: from opening the session to its first complete overview
//   painted, and the longest the window's event loop waited meanwhile;
// - a repaint after a zoom or a pan, at every zoom from the whole session
//   down to a second: p50, p99 and the largest;
// - the whole program's memory with the session open (a program process of
//   its own, `ampertrace --history ID`), beside the program without it;
// - `ampertrace-cli journal plot` of the whole session to a PNG.
#include "bench/history/big_session.h"
#include "bench/support/process_memory.h"
#include "history/history_window.h"
#include "history/session_loader.h"
#include "tests/support/test_files.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace ampertrace;
using Clock = std::chrono::steady_clock;

namespace
{

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

void printSpread(const char *what, const std::vector<double> &ms)
{
    std::printf("  %-44s p50 %7.2f ms   p99 %7.2f ms   max %7.2f ms   (%zu)\n", what,
                percentile(ms, 0.5), percentile(ms, 0.99), *std::max_element(ms.begin(), ms.end()),
                ms.size());
}

// The journal: made once, or found from an earlier run in a kept folder.
bench::BigSession bigJournal(const std::filesystem::path &path)
{
    const std::filesystem::path marker = path.string() + ".session";
    if (std::filesystem::exists(path) && std::filesystem::exists(marker)) {
        bench::BigSession big;
        std::ifstream(marker) >> big.id >> big.firstMs >> big.lastMs >> big.spikeNumber;
        if (big.id > 0) {
            std::printf("journal: %s (from an earlier run)\n", path.string().c_str());
            return big;
        }
    }
    std::filesystem::remove(path);
    const auto start = Clock::now();
    const bench::BigSession big = bench::writeBigSession(path, 1774569600000);
    std::ofstream(marker) << big.id << ' ' << big.firstMs << ' ' << big.lastMs << ' '
                          << big.spikeNumber << '\n';
    std::printf("journal: %s, %d readings written in %.1f s, %.0f MB\n", path.string().c_str(),
                bench::kBigReadings, msSince(start) / 1000,
                static_cast<double>(std::filesystem::file_size(path)) / 1e6);
    return big;
}

// Runs `program` with `arguments` until it ends; its wall time in ms, or -1.
double timeProcess(const QString &program, const QStringList &arguments)
{
    QProcess process;
    const auto start = Clock::now();
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", program.toLocal8Bit().constData(),
                     process.readAllStandardError().constData());
        return -1;
    }
    return msSince(start);
}

// The program's resident memory: settled after `seconds`, and its peak.
std::pair<long, long> programMemory(const QStringList &arguments, int seconds)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(AMPERTRACE_PROGRAM), arguments);
    if (!process.waitForStarted(10000))
        return {-1, -1};
    const std::string status = "/proc/" + std::to_string(process.processId()) + "/status";
    const auto field = [&](const std::string &name) {
        std::ifstream in(status);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(name, 0) == 0)
                return std::stol(line.substr(name.size()));
        return -1L;
    };
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const std::pair<long, long> memory{field("VmRSS:"), field("VmHWM:")};
    process.kill();
    process.waitForFinished(5000);
    return memory;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::filesystem::path folder;
    bool keep = false;
    if (argc > 1) {
        folder = argv[1];
        keep = true;
        std::filesystem::create_directories(folder);
    } else {
        folder = testing::makeTempFolder("ampertrace-bench-history");
    }
    const std::filesystem::path path = folder / "history-bench.db";
    const bench::BigSession big = bigJournal(path);
    if (big.id == 0)
        return 1;
    std::printf("session %lld: %d readings from %lld to %lld ms (%.1f days)\n\n",
                static_cast<long long>(big.id), bench::kBigReadings,
                static_cast<long long>(big.firstMs), static_cast<long long>(big.lastMs),
                static_cast<double>(big.lastMs - big.firstMs) / 86400000.0);

    // The loader alone.
    {
        std::vector<double> ms;
        std::size_t bytes = 0;
        for (int run = 0; run < 5; ++run) {
            const auto start = Clock::now();
            const SessionLoad load = loadSession(path, big.id);
            ms.push_back(msSince(start));
            if (!load) {
                std::fprintf(stderr, "%s\n", load.text.c_str());
                return 1;
            }
            bytes = load.data->memoryBytes();
        }
        std::printf("reading the session with its levels (loader alone):\n");
        printSpread("read, split by quantity, levels built", ms);
        std::printf("  held in memory: %.1f MB (%.1f bytes a reading)\n\n",
                    static_cast<double>(bytes) / 1e6,
                    static_cast<double>(bytes) / bench::kBigReadings);
    }

    // The window: open to the first complete overview.
    RecordingJournal source;
    source.path = path;
    HistoryWindow window(source);
    window.resize(1400, 800);
    window.show();
    {
        std::vector<double> toOverview;
        std::vector<double> longestWait;
        for (int run = 0; run < 5; ++run) {
            QEventLoop loop;
            QObject::connect(&window, &HistoryWindow::sessionLoaded, &loop, &QEventLoop::quit);
            // The event loop's longest wait between two 5 ms ticks while reading.
            QElapsedTimer tick;
            double longest = 0;
            QTimer ticker;
            ticker.setInterval(5);
            QObject::connect(&ticker, &QTimer::timeout, [&] {
                longest = std::max(longest, static_cast<double>(tick.restart()));
            });
            const auto start = Clock::now();
            tick.start();
            ticker.start();
            window.openSession(big.id);
            loop.exec();
            window.chart().repaint(); // the overview painted, whole
            toOverview.push_back(msSince(start));
            ticker.stop();
            longestWait.push_back(longest);
        }
        std::printf("the window, a million readings over six days:\n");
        printSpread("opening the session to its painted overview", toOverview);
        printSpread("longest wait of the window's events meanwhile", longestWait);
    }

    // Repaints after zooming and panning, at every zoom.
    {
        HistoryChart &chart = window.chart();
        const ViewSpan whole = chart.bounds();
        std::mt19937 random(5);
        std::vector<double> ms;
        std::vector<double> overview;
        for (std::int64_t span = whole.length(); span >= 1000; span /= 4) {
            std::uniform_int_distribution<std::int64_t> at(whole.fromMs, whole.toMs - span);
            for (int i = 0; i < 40; ++i) {
                const std::int64_t from = at(random);
                const auto start = Clock::now();
                chart.setView({from, from + span});
                chart.refresh(); // laid out and drawn anew even where the view stayed
                chart.repaint();
                (span == whole.length() ? overview : ms).push_back(msSince(start));
            }
        }
        // A zoom by the wheel's step and a pan by the arrow keys' step, in turn.
        chart.showWhole();
        for (int i = 0; i < 60; ++i) {
            const ViewSpan v = chart.view();
            const auto start = Clock::now();
            if (i % 3 == 2)
                chart.setView(panBy(v, v.length() / 4, whole));
            else
                chart.setView(
                    zoomAround(v, v.fromMs + v.length() / 3, HistoryChart::kWheelZoom, whole));
            chart.repaint();
            ms.push_back(msSince(start));
        }
        printSpread("repaint after a zoom or a pan (1 s to 1.5 d)", ms);
        printSpread("repaint of the whole six days", overview);
        std::printf("  this process with the window open: %.0f MB resident (peak %.0f MB)\n\n",
                    static_cast<double>(bench::processMemoryKb()) / 1024,
                    static_cast<double>(bench::processMemoryKb("VmHWM:")) / 1024);
    }
    window.close();

    // The whole program with the session open, in a process of its own.
    {
        const QString journal = QString::fromStdString(path.string());
        const QStringList base = {QStringLiteral("--no-virtual-meter"),
                                  QStringLiteral("--no-journal"), QStringLiteral("--journal"),
                                  journal};
        const auto without = programMemory(base, 4);
        const auto with = programMemory(
            base + QStringList{QStringLiteral("--history"), QString::number(big.id)}, 6);
        std::printf("the program (ampertrace --history %lld, offscreen):\n",
                    static_cast<long long>(big.id));
        std::printf("  resident without the history %6.1f MB (peak %6.1f MB)\n",
                    static_cast<double>(without.first) / 1024,
                    static_cast<double>(without.second) / 1024);
        std::printf("  resident with the session open %4.1f MB (peak %6.1f MB)\n\n",
                    static_cast<double>(with.first) / 1024,
                    static_cast<double>(with.second) / 1024);
    }

    // The plot of the whole session from the command line.
    {
        const std::filesystem::path png = folder / "history-bench.png";
        std::vector<double> ms;
        for (int run = 0; run < 5; ++run)
            ms.push_back(timeProcess(
                QStringLiteral(AMPERTRACE_CLI),
                {QStringLiteral("journal"), QStringLiteral("plot"), QString::number(big.id),
                 QStringLiteral("--png"), QString::fromStdString(png.string()),
                 QStringLiteral("--journal"), QString::fromStdString(path.string())}));
        std::printf("ampertrace-cli journal plot of the whole session:\n");
        printSpread("a 1200 x 500 PNG, the process start to end", ms);
    }

    if (!keep) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    return 0;
}
