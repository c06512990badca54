// The recorder's path for each reading (decoding, the journal, a JSON line
// and a CSV row written to files) a million times in one process. Prints the
// time per reading and the resident memory at 10 thousand and at a million
// readings. Files in a temporary folder, or in the folder given.
//
// With --pty SECONDS: the whole recorder against a virtual meter on a
// pseudo-terminal at 25 frames a second, delivered as a USB bridge does with
// up to 2 ms of jitter and now and then a byte dropped or added; prints the
// readings, the frames lost and the wrong readings (any reading that is no
// frame the meter sent, in the order sent).
#include "bench/support/process_memory.h"
#include "decoder/decode_frame.h"
#include "journal/journal.h"
#include "platform/clock/locale_clock.h"
#include "recorder/recorder.h"
#include "recording/recording_chain.h"
#include "simulator/meter_scenarios.h"
#include "simulator/virtual_meter.h"
#include "tests/support/frame_records.h"
#include "tests/support/shown_readings.h"
#include "tests/support/test_files.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

using namespace ampertrace;

int ptyRun(double seconds)
{
    const std::filesystem::path folder = testing::makeTempFolder("ampertrace-bench-rec-pty");
    const auto count = static_cast<std::size_t>(seconds * 25);
    std::vector<MeterFrame> sent;
    for (std::size_t i = 0; i < count; ++i) // each frame its own: 5 digits, sign, 3 ranges
        sent.push_back(testing::voltageFrame(
            static_cast<int>(i % 100000), static_cast<int>(i / 100000 % 3), i / 300000 % 2 == 1));
    VirtualMeterOptions meterOptions;
    meterOptions.rate = 25;
    meterOptions.usbBridge = true;
    meterOptions.jitter = std::chrono::milliseconds(2);
    meterOptions.faults = true;
    meterOptions.count = sent.size();
    VirtualMeter meter(makeReplayScenario(sent), meterOptions);
    RecordOptions options;
    options.port = meter.devicePath();
    options.journalPath = (folder / "journal.db").string();
    options.csvPath = (folder / "r.csv").string();
    options.durationSeconds = seconds + 2;
    std::ostringstream said;
    Recorder recorder(options, said, false);
    QTimer::singleShot(300, [&] { meter.start(); });
    const int status = recorder.run();
    Journal journal;
    std::vector<SessionSummary> sessions;
    std::vector<JournalRecord> got;
    if (!journal.open(folder / "journal.db", Journal::OpenOptions{false}) ||
        !journal.sessions(sessions) || sessions.empty() ||
        !journal.records(sessions.back().id, got)) {
        std::cerr << "the journal could not be read\n" << said.str();
        return 1;
    }
    std::vector<MeterFrame> frames;
    for (const JournalRecord &r : got)
        frames.push_back(r.frame);
    const std::vector<std::size_t> notSent = testing::framesNotSentInOrder(frames, sent);
    const std::size_t wrong = notSent.size();
    for (std::size_t i : notSent) {
        // What it was, for the one who looks into it.
        std::string text;
        char byte[4];
        for (std::uint8_t b : got[i].frame) {
            std::snprintf(byte, sizeof byte, "%02x", b);
            text += byte;
        }
        std::fprintf(stderr, "wrong reading %d: %s (%s)\n", got[i].number, text.c_str(),
                     got[i].data.c_str());
    }
    std::printf("%.0f s at 25 frames a second, USB delivery, 2 ms jitter, faults (exit %d): %zu "
                "frames sent, %llu with a fault, %zu readings, %zu frames lost, %zu wrong "
                "(goal: 0 wrong)\n",
                seconds, status, sent.size(),
                static_cast<unsigned long long>(meter.framesWithAFault()), got.size(),
                sent.size() - got.size() + wrong, wrong);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 2 && std::string(argv[1]) == "--pty")
        return ptyRun(std::stod(argv[2]));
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
    // The recorder's own chain: the record made once, then the journal, the
    // JSON lines and the CSV, as the recorder hands each reading on.
    const LocaleClock clock;
    std::string said;
    RecordingChain::Options chainOptions;
    chainOptions.source = kRecorderSource;
    chainOptions.journalPath = options.journalPath;
    chainOptions.journalKeepDays = options.journalKeepDays;
    chainOptions.jsonlPath = options.jsonlPath;
    chainOptions.csvPath = options.csvPath;
    chainOptions.port = [] { return std::string("(frames handed in)"); };
    RecordingChain::Outputs outputs;
    outputs.told = [&said](const RecordingNotice &notice) { said += notice.text + '\n'; };
    outputs.filesFailed = [&said](const std::string &why) { said += why + '\n'; };
    RecordingChain chain(std::move(chainOptions), clock, std::move(outputs));
    std::string error;
    if (!chain.openFiles(error)) {
        std::cerr << error << '\n';
        return 1;
    }
    chain.startJournal();
    long early = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long n = 0; n < kReadings; ++n) {
        const MeterFrame &frame = frames[static_cast<std::size_t>(n % 1000)];
        chain.record(decodeFrame(frame), frame);
        if (n + 1 == kEarly)
            early = bench::processMemoryKb();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long late = bench::processMemoryKb();
    chain.finish(SessionEnd::Clean, std::chrono::milliseconds(0));
    if (!said.empty())
        std::cerr << said;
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
