// The recorder's path for each reading (decoding, the journal, a JSON line
// and a CSV row written to files) a million times in one process. Prints the
// time per reading and the resident memory at 10 thousand and at a million
// readings. Files in a temporary folder, or in the folder given.
#include "frame_records.h"
#include "recorder.h"
#include "test_files.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

using namespace ampertrace;

namespace
{

long residentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::filesystem::path folder =
        argc > 1 ? std::filesystem::path(argv[1]) : testing::makeTempFolder("ampertrace-bench-rec");
    constexpr long kReadings = 1'000'000;
    constexpr long kEarly = 10'000;

    std::vector<MeterFrame> frames;
    for (int i = 0; i < 1000; ++i)
        frames.push_back(testing::voltageFrame(i * 1789 % 22000, i % 3, i % 4 == 0));

    RecordOptions options;
    options.journalPath = (folder / "journal.db").string();
    options.jsonlPath = (folder / "r.jsonl").string();
    options.csvPath = (folder / "r.csv").string();
    std::ostringstream said;
    Recorder recorder(options, said, false);
    if (const auto failed = recorder.openWithoutMeter()) {
        std::cerr << said.str();
        return *failed;
    }
    long early = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long n = 0; n < kReadings; ++n) {
        recorder.recordFrame(frames[static_cast<std::size_t>(n % 1000)]);
        if (n + 1 == kEarly)
            early = residentKb();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long late = residentKb();
    recorder.finish(0);
    std::printf("%ld readings through decoding, the journal, JSON lines and CSV: %.1f us a "
                "reading (goal: under 50 us)\n",
                kReadings, seconds * 1e6 / kReadings);
    std::printf("resident memory: %.1f MB at %ld readings, %.1f MB at %ld (goal: grows by less "
                "than 1 MB)\n",
                static_cast<double>(early) / 1024.0, kEarly, static_cast<double>(late) / 1024.0,
                kReadings);
    if (argc <= 1) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    return 0;
}
