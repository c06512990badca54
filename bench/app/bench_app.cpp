// Start-up and memory of the whole program. Prints, from one run:
// - start-up to the first painted main window, each start a fresh process,
//   side by side with a minimal Qt Widgets program showing one empty
//   950 x 678 window (bench_app_floor: the toolkit's own floor); and, as the
//   start-up look-up follows the first paint, on to the virtual meter's port
//   being open (readings on their way);
// - the program's resident memory with an empty log, and after 50000
//   records fed through its receive handler.
// Offscreen unless QT_QPA_PLATFORM says otherwise.
#include "app/main_form.h"
#include "app/start_up.h"
#include "bench/app/first_paint.h"
#include "datalog/recording_pipeline.h"
#include "datalog/user_prompts.h"
#include "decoder/frame_fields.h"
#include "link/receive_handler.h"
#include "log/save_path_prompt.h"
#include "tests/support/fake_serial_control.h"

#include <QApplication>
#include <QTimer>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char **environ;

using namespace ampertrace;

namespace
{

struct ChildRun {
    double ms = -1;
    long residentKb = -1;
    double meterMs = -1; // to "meter", where the child says it
};

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Starts `program` with `argument`, times it until it prints "painted" (and,
// with `meterToo`, "meter").
ChildRun timeChild(const std::string &program, const std::string &argument, bool meterToo)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char *> argv = {const_cast<char *>(program.c_str())};
    if (!argument.empty())
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return {};
    }
    std::string text;
    char buffer[256];
    ChildRun run;
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
        const std::size_t at = text.find("painted ");
        if (run.ms < 0 && at != std::string::npos && text.find('\n', at) != std::string::npos) {
            run.ms = msSince(start);
            run.residentKb = std::atol(text.c_str() + at + 8);
        }
        if (run.meterMs < 0 && text.find("meter\n") != std::string::npos)
            run.meterMs = msSince(start);
        if (run.ms >= 0 && (!meterToo || run.meterMs >= 0))
            break;
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// Child: the program's own start, as main() does it, up to the first paint.
int startChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    MainForm window; // the look-up, and the virtual meter where no bridge is present
    QTimer meterOpen;
    QObject::connect(&meterOpen, &QTimer::timeout, [&] {
        if (!window.startUp().readingsSimulated())
            return;
        std::printf("meter\n");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    bench::FirstPaint paint(window, [&] { meterOpen.start(1); });
    window.show();
    return QApplication::exec();
}

// At the 50000th record: Yes at the prompt, then the dialog is cancelled, so
// the log stays full.
class YesPrompts : public UserPrompts
{
public:
    bool askYesNo(const std::string &, const std::string &) override { return true; }
    void showMessage(const std::string &, const std::string &) override {}
    bool askChoice(const std::string &, const std::string &, const std::string &,
                   const std::string &) override
    {
        return true;
    }
    void tellWithoutWaiting(const std::string &, const std::string &) override {}
};

class CancellingDialog : public SavePathPrompt
{
public:
    std::optional<std::string> askSavePath(const std::string &) override { return {}; }
};

// Child: the program's memory with an empty log, then after 50000 records
// fed through its receive handler (frames of the 22.000V range).
int memoryChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    YesPrompts prompts;
    CancellingDialog dialog;
    MainForm::Services services;
    services.prompts = &prompts;
    services.mainDialog = &dialog;
    // No virtual meter here: only the frames below go into the log.
    StartOptions options;
    options.virtualMeter = false;
    MainForm window(options, services);
    window.show();
    bench::runEventsFor(300); // the look-up and the virtual meter's first readings
    const long emptyKb = bench::residentKb();

    testing::FakeSerialControl comm;
    ReceiveSteps steps;
    steps.record = [&chain = window.chain()](const Reading &reading, const MeterFrame &frame) {
        chain.record(reading, frame);
    };
    ReceiveHandler handler(comm, window.state().log, std::move(steps));
    for (int i = 1; i <= ReadingLog::kCapacity; ++i) {
        FrameFields f;
        f.functionCode = 11;
        f.rangeCode = 1;
        f.digits = {0, (i / 1000) % 10, (i / 100) % 10, (i / 10) % 10, i % 10};
        f.dcFlag = true;
        comm.receive(encodeFrame(f));
        handler.onComm();
        if (i % 100 == 0)
            QApplication::processEvents();
    }
    bench::runEventsFor(300);
    std::printf("memory %ld %ld %d\n", emptyKb, bench::residentKb(),
                window.state().log.recordCount());
    return 0;
}

int parent(const char *self)
{
    const std::string floor = AMPERTRACE_BENCH_FLOOR;
    constexpr int kRuns = 11;
    timeChild(floor, {}, false); // warm the file cache for both
    timeChild(self, "--start", true);
    std::vector<double> floorMs, programMs, meterMs;
    long floorKb = 0, programKb = 0;
    for (int i = 0; i < kRuns; ++i) {
        const ChildRun f = timeChild(floor, {}, false);
        const ChildRun p = timeChild(self, "--start", true);
        if (f.ms < 0 || p.ms < 0 || p.meterMs < 0) {
            std::fprintf(stderr, "a child did not paint, or its virtual meter did not open\n");
            return 1;
        }
        floorMs.push_back(f.ms);
        programMs.push_back(p.ms);
        meterMs.push_back(p.meterMs);
        floorKb = f.residentKb;
        programKb = p.residentKb;
    }
    const double f = median(floorMs), p = median(programMs);
    std::printf("start-up to the first painted window (median of %d fresh processes, %s):\n", kRuns,
                qEnvironmentVariable("QT_QPA_PLATFORM").toLocal8Bit().constData());
    std::printf("  minimal Qt Widgets program, one empty 950 x 678 window: %7.1f ms, %5.1f MB\n", f,
                static_cast<double>(floorKb) / 1024.0);
    std::printf("  Ampertrace main window (grid, virtual meter included):  %7.1f ms, %5.1f MB"
                "  (%.2f x the floor; goal 1.5 x)\n",
                p, static_cast<double>(programKb) / 1024.0, p / f);
    std::printf("  and on to the virtual meter's port open:                %7.1f ms\n",
                median(meterMs));

    // Memory: one more process, the log filled to its 50000 records.
    FILE *memory = popen((std::string(self) + " --memory 2>/dev/null").c_str(), "r");
    long emptyKb = -1, fullKb = -1;
    int records = 0;
    if (!memory || std::fscanf(memory, "memory %ld %ld %d", &emptyKb, &fullKb, &records) != 3) {
        std::fprintf(stderr, "the memory run failed\n");
        return 1;
    }
    pclose(memory);
    std::printf("resident memory of the program (goal: under 80 MB):\n");
    std::printf("  empty log:          %5.1f MB\n", static_cast<double>(emptyKb) / 1024.0);
    std::printf("  after %d records: %5.1f MB\n", records, static_cast<double>(fullKb) / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && std::strcmp(argv[1], "--start") == 0)
        return startChild(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--memory") == 0)
        return memoryChild(argc, argv);
    return parent(argv[0]);
}
