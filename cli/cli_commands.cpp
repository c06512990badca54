#include "cli/cli_commands.h"

#include "cli/journal_commands.h"
#include "decoder/decode_frame.h"
#include "decoder/meter_line.h"
#include "decoder/reading_json.h"
#include "platform/clock/locale_clock.h"
#include "recorder/record_options.h"
#include "recorder/recorder.h"
#include "simulator/hex_frames.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <pthread.h>
#include <unistd.h>

#include <QCoreApplication>

namespace ampertrace
{

std::string decodeUsageText()
{
    return "  ampertrace-cli decode [FILE] [--raw]\n"
           "      Decodes meter frames from FILE or standard input: one frame a line as 28\n"
           "      hex digits (blanks ignored, blank lines skipped), or with --raw 14-byte\n"
           "      blocks. Prints one JSON object a line.\n";
}

std::string simulateUsageText()
{
    return std::string(
               "  ampertrace-cli simulate [--rate HZ] [--scenario dc|walk|replay FILE]\n"
               "                          [--whole-frames | --usb [--jitter MS]] [--faults]\n"
               "                          [--count N] [--seed N]\n"
               "      A virtual meter on a pseudo-terminal. Prints the device path, then sends\n"
               "      about HZ frames a second (default 2), each byte at the ") +
           std::to_string(meter_line::kBaudRate) +
           "-baud line\n"
           "      rate unless --whole-frames. --usb hands them over as a USB bridge does:\n"
           "      together at the end of each 1 ms USB frame; --jitter MS holds each packet\n"
           "      back by up to MS more (never reordering). --faults now and then drops or\n"
           "      adds a byte. A rate that leaves no pause between frames long enough for a\n"
           "      reader to find where a frame starts is refused.\n"
           "      Replay repeats the file's frames. Stops after N frames or on Ctrl-C.\n";
}

std::string usageText()
{
    return "usage:\n" + decodeUsageText() + simulateUsageText() + recordUsageText() +
           journalUsageText() + "  ampertrace-cli --version\n";
}

namespace
{

bool readRawFrames(std::istream &in, std::vector<MeterFrame> &frames, std::string &error)
{
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        error = "read error";
        return false;
    }
    if (bytes.size() % kFrameSize != 0) {
        error = "input has " + std::to_string(bytes.size()) +
                " bytes, not a whole number of 14-byte frames (" +
                std::to_string(bytes.size() % kFrameSize) + " bytes left over)";
        return false;
    }
    frames.resize(bytes.size() / kFrameSize);
    for (std::size_t i = 0; i < frames.size(); ++i)
        std::memcpy(frames[i].data(), bytes.data() + i * kFrameSize, kFrameSize);
    return true;
}

template <typename Number> bool parseNumber(const std::string &text, Number &number)
{
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, number);
    return result.ec == std::errc() && result.ptr == end;
}

} // namespace

int runDecode(std::istream &in, bool raw, std::ostream &out, std::ostream &err)
{
    std::vector<MeterFrame> frames;
    std::string error;
    if (!(raw ? readRawFrames(in, frames, error) : readHexFrames(in, frames, error))) {
        err << "ampertrace-cli decode: " << error << '\n';
        return kExitFailure;
    }
    for (const MeterFrame &frame : frames)
        out << readingJson(decodeFrame(frame)) << '\n';
    out.flush();
    if (!out) {
        err << "ampertrace-cli decode: cannot write the output\n";
        return kExitFailure;
    }
    return kExitOk;
}

bool parseSimulateOptions(const std::vector<std::string> &args, SimulateOptions &options,
                          std::string &error)
{
    std::string rateText;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        auto value = [&](std::string &text) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            text = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--rate") {
            if (!value(text))
                return false;
            double rate = 0;
            if (!parseNumber(text, rate) || !(rate >= VirtualMeter::kMinRate) ||
                !(rate <= VirtualMeter::kMaxRate)) {
                error = "--rate wants frames a second from 0.01 to 1000, not \"" + text + "\"";
                return false;
            }
            options.meter.rate = rate;
            rateText = text;
        } else if (arg == "--scenario") {
            if (!value(text))
                return false;
            if (text == "dc") {
                options.scenario = SimulateScenario::Dc;
            } else if (text == "walk") {
                options.scenario = SimulateScenario::Walk;
            } else if (text == "replay") {
                options.scenario = SimulateScenario::Replay;
                if (!value(options.replayFile)) {
                    error = "--scenario replay needs a FILE";
                    return false;
                }
            } else {
                error = "unknown scenario \"" + text + "\" (dc, walk or replay FILE)";
                return false;
            }
        } else if (arg == "--whole-frames") {
            options.meter.wholeFrames = true;
        } else if (arg == "--usb") {
            options.meter.usbBridge = true;
        } else if (arg == "--jitter") {
            if (!value(text))
                return false;
            double ms = 0;
            if (!parseNumber(text, ms) || !(ms >= 0) ||
                !(ms <= static_cast<double>(VirtualMeter::kMaxJitter.count()))) {
                error = "--jitter wants milliseconds from 0 to " +
                        std::to_string(VirtualMeter::kMaxJitter.count()) + ", not \"" + text + "\"";
                return false;
            }
            options.meter.usbBridge = true;
            options.meter.jitter = std::chrono::microseconds(std::llround(ms * 1000.0));
        } else if (arg == "--faults") {
            options.meter.faults = true;
        } else if (arg == "--count" || arg == "--seed") {
            if (!value(text))
                return false;
            std::uint64_t number = 0;
            if (!parseNumber(text, number) || (arg == "--count" && number == 0) ||
                (arg == "--seed" && number > 0xFFFFFFFFu)) {
                error = arg + " wants a whole number" + (arg == "--count" ? " from 1" : "") +
                        ", not \"" + text + "\"";
                return false;
            }
            if (arg == "--count")
                options.meter.count = number;
            else
                options.meter.seed = static_cast<std::uint32_t>(number);
        } else {
            error = "unknown option \"" + arg + "\"";
            return false;
        }
    }
    // A reader finds where a frame starts in a pause between frames: a rate
    // that leaves none long enough is never read at all.
    if (const double fastest = VirtualMeter::fastestReadableRate(options.meter);
        options.meter.rate > fastest) {
        char most[32];
        std::snprintf(most, sizeof most, "%.1f", std::floor(fastest * 10) / 10);
        error = "--rate " + rateText +
                " leaves too short a pause between frames for a reader to find where a frame "
                "starts (" +
                std::to_string(meter_line::kShortestAligningPause.count()) +
                " ms); the fastest rate that works" +
                (options.meter.wholeFrames ? " with --whole-frames"
                 : options.meter.usbBridge ? " with --usb"
                                           : "") +
                " is " + most;
        return false;
    }
    return true;
}

int runSimulate(const SimulateOptions &options, std::ostream &out, std::ostream &err)
{
    std::unique_ptr<FrameScenario> scenario;
    switch (options.scenario) {
    case SimulateScenario::Dc:
        scenario = makeDcScenario(options.meter.seed);
        break;
    case SimulateScenario::Walk:
        scenario = makeWalkScenario();
        break;
    case SimulateScenario::Replay: {
        std::ifstream file(options.replayFile);
        if (!file) {
            err << "ampertrace-cli simulate: cannot open " << options.replayFile << ": "
                << std::strerror(errno) << '\n';
            return kExitFailure;
        }
        std::vector<MeterFrame> frames;
        std::string error;
        if (!readHexFrames(file, frames, error)) {
            err << "ampertrace-cli simulate: " << options.replayFile << ": " << error << '\n';
            return kExitFailure;
        }
        if (frames.empty()) {
            err << "ampertrace-cli simulate: " << options.replayFile << " holds no frame\n";
            return kExitFailure;
        }
        scenario = makeReplayScenario(std::move(frames));
        break;
    }
    }

    // SIGINT and SIGTERM are taken here with sigtimedwait; blocking them
    // before the meter's thread starts keeps them away from that thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigset_t previousMask;
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previousMask);

    int status = kExitOk;
    try {
        VirtualMeter meter(std::move(scenario), options.meter);
        out << meter.devicePath() << '\n';
        out.flush();
        meter.start();
        const timespec tick{0, 100'000'000};
        while (!meter.finished()) {
            if (::sigtimedwait(&stopSignals, nullptr, &tick) > 0)
                break;
        }
        meter.stop();
        err << "ampertrace-cli simulate: sent " << meter.framesSent() << " frames\n";
    } catch (const std::system_error &e) {
        err << "ampertrace-cli simulate: cannot open a pseudo-terminal: " << e.what() << '\n';
        status = kExitFailure;
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    return status;
}

int runRecord(const RecordOptions &options, std::ostream &err)
{
    // The recorder runs on an event loop of its own: timers and the serial
    // layer's notices, no window.
    int argc = 1;
    char name[] = "ampertrace-cli";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    Recorder recorder(options, err, ::isatty(STDERR_FILENO) == 1);
    return recorder.run();
}

int runCli(const std::vector<std::string> &args, std::istream &in, std::ostream &out,
           std::ostream &err)
{
    if (args.empty()) {
        err << usageText();
        return kExitUsage;
    }
    const std::string &command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    const auto isHelp = [](const std::string &arg) { return arg == "--help" || arg == "-h"; };
    const bool askedHelp = std::any_of(rest.begin(), rest.end(), isHelp);
    // A wrong option: the error, and where the usage is.
    const auto refused = [&](const std::string &error) {
        err << "ampertrace-cli " << command << ": " << error << "\nfor the usage: ampertrace-cli "
            << command << " --help\n";
        return kExitUsage;
    };
    if (isHelp(command) || command == "help") {
        out << usageText();
        return kExitOk;
    }
    if (command == "--version" || command == "-v") {
        out << "ampertrace-cli " AMPERTRACE_VERSION "\n";
        return kExitOk;
    }
    if (command == "decode") {
        if (askedHelp) {
            out << "usage:\n" << decodeUsageText();
            return kExitOk;
        }
        bool raw = false;
        std::string file;
        bool haveFile = false;
        for (const std::string &arg : rest) {
            if (arg == "--raw") {
                raw = true;
            } else if (!haveFile && (arg == "-" || arg.rfind("--", 0) != 0)) {
                file = arg;
                haveFile = true;
            } else {
                return refused("unexpected argument \"" + arg + "\"");
            }
        }
        if (!haveFile || file == "-")
            return runDecode(in, raw, out, err);
        std::ifstream stream(file, std::ios::binary);
        if (!stream) {
            err << "ampertrace-cli decode: cannot open " << file << ": " << std::strerror(errno)
                << '\n';
            return kExitFailure;
        }
        return runDecode(stream, raw, out, err);
    }
    if (command == "journal") {
        if (askedHelp) {
            out << "usage:\n" << journalUsageText();
            return kExitOk;
        }
        // SOURCE_DATE_EPOCH, where set, fixes the report header's moment, as
        // for any reproducible output.
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
        if (const char *epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
            const qint64 seconds = QByteArray(epoch).toLongLong();
            now = [seconds] { return QDateTime::fromSecsSinceEpoch(seconds); };
        }
        const LocaleClock clock(QLocale::system(), std::move(now));
        return runJournalCommand(rest, out, err, clock,
                                 &out == &std::cout && ::isatty(STDOUT_FILENO) == 1);
    }
    if (command == "record") {
        if (askedHelp) {
            out << "usage:\n" << recordUsageText();
            return kExitOk;
        }
        RecordOptions options;
        std::string error;
        if (!parseRecordOptions(rest, options, error))
            return refused(error);
        return runRecord(options, err);
    }
    if (command == "simulate") {
        if (askedHelp) {
            out << "usage:\n" << simulateUsageText();
            return kExitOk;
        }
        SimulateOptions options;
        std::string error;
        if (!parseSimulateOptions(rest, options, error))
            return refused(error);
        return runSimulate(options, out, err);
    }
    err << "ampertrace-cli: unknown command \"" << command
        << "\"\nfor the usage: ampertrace-cli --help\n";
    return kExitUsage;
}

} // namespace ampertrace
