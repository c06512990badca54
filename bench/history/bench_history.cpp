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
// - `ampertrace-cli journal plot` of the whole session to a PNG;
// - statistics of spans of every length from the levels, and
//   `ampertrace-cli journal stats` of the whole session;
// - a second million-reading lane (a current over the same days) and a
//   derived lane (W = V x A): repaints with three lanes;
// - the window's CSV export of the whole session, in both forms of time;
// - `ampertrace-cli journal export --csv` of the whole session: its time and
//   its peak memory beside a session a tenth as long (constant memory).
#include "bench/history/big_session.h"
#include "bench/support/process_memory.h"
#include "history/history_window.h"
#include "history/session_loader.h"
#include "tests/support/test_files.h"

#include "history/statistics.h"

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

struct BigJournal {
    bench::BigSession volts;
    bench::BigSession amps;   // a second meter over the same days
    std::int64_t shortId = 0; // a session a tenth as long
};

// The journal: made once, or found from an earlier run in a kept folder.
BigJournal bigJournal(const std::filesystem::path &path)
{
    const std::filesystem::path marker = path.string() + ".sessions";
    BigJournal big;
    if (std::filesystem::exists(path) && std::filesystem::exists(marker)) {
        std::ifstream(marker) >> big.volts.id >> big.volts.firstMs >> big.volts.lastMs >>
            big.amps.id >> big.amps.firstMs >> big.amps.lastMs >> big.shortId;
        if (big.shortId > 0) {
            std::printf("journal: %s (from an earlier run)\n", path.string().c_str());
            return big;
        }
    }
    std::filesystem::remove(path);
    const auto start = Clock::now();
    big.volts = bench::writeBigSession(path, 1774569600000);
    big.amps = bench::writeBigSession(path, 1774569600000 + 300, true);
    big.shortId = bench::writeBigSession(path, 1775500000000, false, bench::kBigReadings / 10).id;
    std::ofstream(marker) << big.volts.id << ' ' << big.volts.firstMs << ' ' << big.volts.lastMs
                          << ' ' << big.amps.id << ' ' << big.amps.firstMs << ' ' << big.amps.lastMs
                          << ' ' << big.shortId << '\n';
    std::printf("journal: %s, 2 x %d + %d readings written in %.1f s, %.0f MB\n",
                path.string().c_str(), bench::kBigReadings, bench::kBigReadings / 10,
                msSince(start) / 1000, static_cast<double>(std::filesystem::file_size(path)) / 1e6);
    return big;
}

// Runs a program to its end: its wall time in ms and its peak resident
// memory in kB, read from the kernel's account of the process while it runs
// (a child's own figure after it ends would count this big process too,
// from before the child's program was loaded).
std::pair<double, long> runChild(const QString &program, const QStringList &arguments)
{
    QProcess process;
    const auto start = Clock::now();
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return {-1, -1};
    const std::string status = "/proc/" + std::to_string(process.processId()) + "/status";
    long peak = -1;
    while (!process.waitForFinished(5)) {
        std::ifstream in(status);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmHWM:", 0) == 0)
                peak = std::max(peak, std::stol(line.substr(6)));
    }
    const double ms = msSince(start);
    if (process.exitCode() != 0)
        return {-1, -1};
    return {ms, peak};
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
    const BigJournal journal = bigJournal(path);
    const bench::BigSession &big = journal.volts;
    if (big.id == 0 || journal.amps.id == 0)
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

    // The window's CSV export of the whole session, in both forms of time.
    {
        window.chart().showWhole();
        const QString csv = QString::fromStdString((folder / "history-window.csv").string());
        std::printf("the window's CSV export of the whole session:\n");
        for (const auto &[times, what] :
             {std::pair{CsvTimes::Report, "times as the report writes them"},
              std::pair{CsvTimes::Iso, "ISO 8601 times"}}) {
            std::vector<double> ms;
            for (int run = 0; run < 3; ++run) {
                const auto start = Clock::now();
                if (!window.exportCsv(csv, times))
                    return 1;
                ms.push_back(msSince(start));
            }
            printSpread(what, ms);
        }
        std::printf("\n");
    }
    window.close();

    // The whole program with the session open, in a process of its own.
    {
        const QString journalPath = QString::fromStdString(path.string());
        const QStringList base = {QStringLiteral("--no-virtual-meter"),
                                  QStringLiteral("--no-journal"), QStringLiteral("--journal"),
                                  journalPath};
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

    // Statistics of spans of every length, from the levels.
    {
        const SessionLoad load = loadSession(path, big.id);
        const Series &volts = load.data->series()[load.data->mainSeries()];
        std::mt19937 random(11);
        std::vector<double> ms;
        for (std::size_t length = 1; length <= volts.size(); length *= 3) {
            std::uniform_int_distribution<std::size_t> at(0, volts.size() - length);
            for (int i = 0; i < 40; ++i) {
                const std::size_t first = at(random);
                const auto start = Clock::now();
                const SpanStatistics s = statisticsOf(volts, first, first + length);
                ms.push_back(msSince(start));
                if (s.count + s.overloads != static_cast<std::int64_t>(length))
                    std::fprintf(stderr, "statistics miscounted\n");
            }
        }
        const auto start = Clock::now();
        const SpanStatistics whole = statisticsOf(volts, 0, volts.size());
        std::printf("\nstatistics from the levels:\n");
        printSpread("a span of 1 reading to the whole session", ms);
        std::printf("  the whole session: %.3f ms (%lld readings, max %.4f V)\n", msSince(start),
                    static_cast<long long>(whole.count), whole.max ? whole.max->value : 0.0);
        std::vector<double> cli;
        for (int run = 0; run < 5; ++run)
            cli.push_back(
                timeProcess(QStringLiteral(AMPERTRACE_CLI),
                            {QStringLiteral("journal"), QStringLiteral("stats"),
                             QString::number(big.id), QStringLiteral("--json"),
                             QStringLiteral("--journal"), QString::fromStdString(path.string())}));
        printSpread("ampertrace-cli journal stats of the whole session", cli);
    }

    // Two meters' million readings and their product, on one time axis.
    {
        HistoryWindow lanes(source);
        lanes.resize(1400, 900);
        lanes.show();
        QEventLoop loop;
        QObject::connect(&lanes, &HistoryWindow::sessionLoaded, &loop, &QEventLoop::quit);
        lanes.openSession(big.id);
        loop.exec();
        const auto added = Clock::now();
        lanes.addSessionLane(journal.amps.id);
        loop.exec();
        const double addMs = msSince(added);
        const auto derived = Clock::now();
        lanes.addDerivedLane(0, 1, DerivedOperation::Multiply);
        const double derivedMs = msSince(derived);
        HistoryChart &chart = lanes.chart();
        const ViewSpan whole = chart.bounds();
        std::mt19937 random(6);
        std::vector<double> ms;
        for (std::int64_t span = whole.length(); span >= 1000; span /= 4) {
            std::uniform_int_distribution<std::int64_t> at(whole.fromMs, whole.toMs - span);
            for (int i = 0; i < 40; ++i) {
                const std::int64_t from = at(random);
                const auto start = Clock::now();
                chart.setView({from, from + span});
                chart.refresh();
                chart.repaint();
                ms.push_back(msSince(start));
            }
        }
        std::printf("\ntwo meters and their power (%zu lanes, %lld + %lld readings):\n",
                    lanes.laneCount(), static_cast<long long>(bench::kBigReadings),
                    static_cast<long long>(bench::kBigReadings));
        std::printf(
            "  adding the second meter's lane: %.0f ms; the derived lane W = V x A: %.0f ms\n",
            addMs, derivedMs);
        printSpread("repaint after a zoom or a pan, three lanes", ms);
        std::printf("  this process with three lanes open: %.0f MB resident\n",
                    static_cast<double>(bench::processMemoryKb()) / 1024);
    }

    // The CSV of the whole session, streamed: time and peak memory.
    {
        const QString csv = QString::fromStdString((folder / "history-bench.csv").string());
        std::printf("\nampertrace-cli journal export --csv (peak memory of the process):\n");
        for (const auto &[id, readings] : {std::pair{journal.shortId, bench::kBigReadings / 10},
                                           std::pair{big.id, bench::kBigReadings}}) {
            const auto [ms, kb] =
                runChild(QStringLiteral(AMPERTRACE_CLI),
                         {QStringLiteral("journal"), QStringLiteral("export"), QString::number(id),
                          QStringLiteral("--csv"), csv, QStringLiteral("--journal"),
                          QString::fromStdString(path.string())});
            std::printf("  %7d readings: %6.0f ms, peak %5.1f MB, file %5.1f MB\n", readings, ms,
                        static_cast<double>(kb) / 1024,
                        static_cast<double>(std::filesystem::file_size(csv.toStdString())) / 1e6);
        }
    }

    if (!keep) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    return 0;
}
