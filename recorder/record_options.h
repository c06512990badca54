// The command line of `ampertrace-cli record`.
#pragma once

#include "alarm/alarm_limit.h"
#include "link/port_names.h"
#include "publish/publish_options.h"
#include "recording/rotating_file.h"
#include "recording/shared_options.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ampertrace
{

// How long a command of --on-alarm may run before it is ended.
inline constexpr std::chrono::milliseconds kOnAlarmTimeLimit{10000};

// The journal's options (journal, journalPath, journalKeepDays) as the
// program takes them too.
struct RecordOptions : JournalOptions {
    std::string port;          // a device path or COMn; empty: the bridge look-up
    bool virtualMeter = false; // read a virtual meter, on purpose
    // Append to output files another run wrote (of the same kind, real or
    // simulated); without it such a file is left alone and a new one started beside it.
    bool append = false;
    std::string jsonlPath; // "-" is standard output
    std::string csvPath;
    std::optional<long long> count; // readings, then stop
    std::optional<double> durationSeconds;
    Rotation rotation; // of the files (not of standard output)
    // Where the system keeps stable names of serial bridges (by serial
    // number): a meter that comes back under another path is found there.
    std::string stableNames{kStableNamesFolder};
    PublishOptions publish; // to an MQTT broker
    // --alarm: limits, two bounds of one quantity in one limit, each with
    // the deadband of --alarm-deadband.
    std::vector<AlarmLimit> alarms;
    // --on-alarm: the program and its arguments, run for each change of an
    // alarm's state with the event's JSON on its standard input; empty: none.
    std::vector<std::string> onAlarm;
    // How long each may run before it is ended, and how long the end of the
    // recording waits for those still to run. Not on the command line.
    std::chrono::milliseconds onAlarmTimeLimit = kOnAlarmTimeLimit;
};

// Parses the words after "record"; false with `error` for a bad one. With
// neither --jsonl nor --csv nor --mqtt, JSON lines go to standard output.
bool parseRecordOptions(const std::vector<std::string> &args, RecordOptions &options,
                        std::string &error);

std::string recordUsageText();

} // namespace ampertrace
