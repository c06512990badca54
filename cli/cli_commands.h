// The commands of ampertrace-cli, callable in-process for tests.
#pragma once

#include "log/exit_codes.h"
#include "simulator/virtual_meter.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace ampertrace
{

// The whole tool: args are the words after the program name.
int runCli(const std::vector<std::string> &args, std::istream &in, std::ostream &out,
           std::ostream &err);

// decode: frames from `in` (hex lines, or 14-byte blocks when raw), one JSON
// object a line on `out`. Input is checked completely before anything is
// written, so malformed input leaves `out` untouched.
int runDecode(std::istream &in, bool raw, std::ostream &out, std::ostream &err);

enum class SimulateScenario { Dc, Walk, Replay };

struct SimulateOptions {
    SimulateScenario scenario = SimulateScenario::Dc;
    std::string replayFile;
    VirtualMeterOptions meter;
};

// Parses the words after "simulate"; false with `error` for a bad one.
bool parseSimulateOptions(const std::vector<std::string> &args, SimulateOptions &options,
                          std::string &error);

// simulate: prints the device path on its own line, then streams until the
// count is reached or SIGINT/SIGTERM arrives.
int runSimulate(const SimulateOptions &options, std::ostream &out, std::ostream &err);

struct RecordOptions;
// record: the meter's readings into the journal and files until stopped.
int runRecord(const RecordOptions &options, std::ostream &err);

// The whole usage, and each command's own.
std::string usageText();
std::string decodeUsageText();
std::string simulateUsageText();

} // namespace ampertrace
