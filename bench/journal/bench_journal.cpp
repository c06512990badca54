// What the journal costs. Prints, from one run (offscreen unless
// QT_QPA_PLATFORM says otherwise; files in a temporary folder, or in the
// folder given as the first argument, to measure a particular disk):
// - the added time per record on the user-interface thread, p50, p99 and
//   the largest, over 50000 records;
// - durable writes (syncs to the disk) per second while recording at 2 and
//   at 25 frames a second;
// - the journal's size per 50000 records;
// - restoring a 50000-record session into the program until the grid and
//   both charts show it, and the program's memory then;
// - the program's start to its start-up look-up with no journal and with an
//   empty one.
#include "app/main_form.h"
#include "bench/support/made_records.h"
#include "bench/support/process_memory.h"
#include "datalog/data_form.h"
#include "datalog/user_prompts.h"
#include "graph/graph_window_host.h"
#include "journal/journal_writer.h"
#include "log/save_path_prompt.h"
#include "panel/show_form.h"
#include "platform/grid/data_grid.h"
#include "tests/support/frame_records.h"
#include "tests/support/test_files.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace ampertrace;
using Clock = std::chrono::steady_clock;

namespace
{

constexpr int kRecords = ReadingLog::kCapacity;

MeterFrame nthFrame(int n)
{
    return testing::voltageFrame((n * 1789) % 22000, 0, n % 4 == 0);
}

using bench::MadeRecord;
using bench::store;

// Record n as the recording pipeline stores it.
MadeRecord makeRecord(int n)
{
    return bench::makeRecord(n, nthFrame(n));
}

SessionInfo benchSession()
{
    return {"/dev/ttyUSB0", false, kProgramSource, "bench", {}};
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[index];
}

std::uintmax_t journalBytes(const std::filesystem::path &path)
{
    std::uintmax_t total = 0;
    for (const char *suffix : {"", "-wal", "-shm"}) {
        std::filesystem::path file = path;
        file += suffix;
        std::error_code error;
        const auto size = std::filesystem::file_size(file, error);
        if (!error)
            total += size;
    }
    return total;
}

void perRecordCost(const std::filesystem::path &folder, std::chrono::microseconds pause)
{
    const std::filesystem::path path = folder / ("cost" + std::to_string(pause.count()) + ".db");
    std::vector<MadeRecord> records;
    records.reserve(kRecords);
    for (int n = 1; n <= kRecords; ++n)
        records.push_back(makeRecord(n));
    auto owned = std::make_unique<JournalWriter>(path, benchSession);
    JournalWriter &writer = *owned;
    writer.start(30);
    std::vector<double> micros;
    micros.reserve(kRecords);
    std::int64_t utc = utcNowMs();
    auto next = Clock::now();
    for (const MadeRecord &made : records) {
        if (pause.count() > 0)
            std::this_thread::sleep_until(next += pause);
        const auto start = Clock::now();
        store(writer, made, utc += 500);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    writer.endCleanly();
    const std::string how = pause.count() > 0 ? "one every " + std::to_string(pause.count()) + " us"
                                              : std::string("back to back");
    std::printf("per record on the user-interface thread, %d records %s: p50 %.1f us, p99 %.1f us, "
                "largest %.1f us (goal: p99 under 50 us)\n",
                kRecords, how.c_str(), percentile(micros, 0.5), percentile(micros, 0.99),
                *std::max_element(micros.begin(), micros.end()));
    const auto whileOpen = journalBytes(path);
    owned.reset(); // the last connection closes: the log is copied in and removed
    std::printf("  journal size: %.2f MB while open with its write-ahead log, %.2f MB closed "
                "(%.0f bytes a record)\n",
                static_cast<double>(whileOpen) / 1e6, static_cast<double>(journalBytes(path)) / 1e6,
                static_cast<double>(journalBytes(path)) / kRecords);
}

void durableWrites(const std::filesystem::path &folder, double rate, double seconds)
{
    const std::filesystem::path path = folder / ("rate" + std::to_string(int(rate)) + ".db");
    JournalWriter writer(path, benchSession);
    writer.start(30);
    const auto period = std::chrono::duration<double>(1.0 / rate);
    const auto start = Clock::now();
    int n = 0;
    while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
        ++n;
        store(writer, makeRecord(n), utcNowMs());
        std::this_thread::sleep_until(start +
                                      std::chrono::duration_cast<Clock::duration>(period * n));
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const auto syncs = writer.durableSync()->syncs();
    std::printf("at %g frames a second for %.1f s: %d records, %llu durable writes, %.2f a second "
                "(at least one a second while recording)\n",
                rate, elapsed, n, static_cast<unsigned long long>(syncs),
                static_cast<double>(syncs) / elapsed);
    writer.endCleanly();
}

// Prompts that restore and answer No at the exit.
class RestoringPrompts : public UserPrompts
{
public:
    bool askYesNo(const std::string &, const std::string &) override { return false; }
    void showMessage(const std::string &, const std::string &) override {}
    bool askChoice(const std::string &, const std::string &, const std::string &,
                   const std::string &) override
    {
        return true;
    }
    void tellWithoutWaiting(const std::string &, const std::string &) override {}
};

class NoDialog : public SavePathPrompt
{
public:
    std::optional<std::string> askSavePath(const std::string &) override { return {}; }
};

// Start to the start-up look-up having run, in ms.
double startUp(const StartOptions &options, UserPrompts &prompts)
{
    NoDialog dialog;
    MainForm::Services services;
    services.prompts = &prompts;
    services.mainDialog = &dialog;
    services.dataDialog = &dialog;
    QElapsedTimer timer;
    timer.start();
    MainForm form(options, services);
    form.show();
    while (!form.startUpLookUpRun())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    form.close();
    return ms;
}

// A crashed program's 50000 records.
void leaveCrashedSession(const std::filesystem::path &path)
{
    JournalWriter writer(path, benchSession);
    writer.start(30);
    std::int64_t utc = utcNowMs() - kRecords * 500LL;
    for (int n = 1; n <= kRecords; ++n)
        store(writer, makeRecord(n), utc += 500);
} // not ended: left as a crash leaves it

// In a process of its own, so that its memory is the program's alone.
void restoreChild(const std::filesystem::path &path)
{
    RestoringPrompts prompts;
    StartOptions options;
    options.virtualMeter = false; // and no port: nothing to open after the journal
    options.journal = true;
    options.journalPath = path.string();
    {
        NoDialog dialog;
        MainForm::Services services;
        services.prompts = &prompts;
        services.mainDialog = &dialog;
        services.dataDialog = &dialog;
        MainForm form(options, services);
        form.show();
        form.graphWindow().open();
        while (!form.loaded())
            QApplication::processEvents();
        // From the question answered to the grid and both charts painted.
        QElapsedTimer timer;
        timer.start();
        while (form.state().log.recordCount() < kRecords)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const double restoredMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        form.dataForm().grid().grab();
        form.showForm().grab();
        if (GraphForm *graph = form.graphWindow().graphForm())
            graph->grab();
        const double shownMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        std::printf("restore of %d records: in the log after %.0f ms (with the look-up's wait "
                    "for the first paint), grid and both charts painted after %.0f ms (goal: "
                    "under 1 s)\n",
                    form.state().log.recordCount(), restoredMs, shownMs);
        std::printf("program memory with a full restored log: %.1f MB, at its peak %.1f MB "
                    "(goal: under 80 MB)\n",
                    static_cast<double>(bench::processMemoryKb("VmRSS:")) / 1024.0,
                    static_cast<double>(bench::processMemoryKb("VmHWM:")) / 1024.0);
        form.close();
    }
}

void startUpCost(const std::filesystem::path &folder)
{
    RestoringPrompts prompts;
    StartOptions options;
    options.virtualMeter = false;
    options.journal = true;

    constexpr int kStarts = 15;
    std::vector<double> without, with;
    for (int i = 0; i < kStarts; ++i) {
        StartOptions off = options;
        off.journal = false;
        without.push_back(startUp(off, prompts));
        StartOptions on = options;
        on.journalPath = (folder / ("empty" + std::to_string(i)) / "journal.db").string();
        with.push_back(startUp(on, prompts));
    }
    std::printf("start to the start-up look-up, median of %d: %.1f ms without a journal, %.1f ms "
                "with an empty one (goal: within 5 ms)\n",
                kStarts, percentile(without, 0.5), percentile(with, 0.5));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 2 && std::string(argv[1]) == "--restore") {
        QApplication app(argc, argv);
        restoreChild(argv[2]);
        return 0;
    }
    if (argc > 2 && std::string(argv[1]) == "--crashed-session") {
        leaveCrashedSession(argv[2]); // a journal to give --restore
        return 0;
    }
    std::filesystem::path folder;
    if (argc > 1 && argv[1][0] != '-')
        folder = argv[1];
    else
        folder = testing::makeTempFolder("ampertrace-bench-journal");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("journal files in %s\n", folder.string().c_str());
    perRecordCost(folder, {});
    perRecordCost(folder, std::chrono::microseconds(1000));
    durableWrites(folder, 2, 5);
    durableWrites(folder, 25, 5);
    const std::filesystem::path crashed = folder / "restore.db";
    leaveCrashedSession(crashed);
    std::fflush(stdout);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    child.start(QString::fromLocal8Bit(argv[0]),
                {QStringLiteral("--restore"), QString::fromStdString(crashed.string())});
    child.waitForFinished(120000);
    startUpCost(folder);
    std::error_code ignored;
    if (argc <= 1)
        std::filesystem::remove_all(folder, ignored);
    return 0;
}
