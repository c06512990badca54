#include "recorder/record_options.h"

#include "recorder/alarm_command.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <charconv>
#include <cmath>

namespace ampertrace
{

namespace
{
std::string indented(const std::string &text, int spaces)
{
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        out.append(static_cast<std::size_t>(spaces), ' ');
        out += text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}
std::string alarmUsageText()
{
    return "  --alarm LIMIT       A quantity, < or >, and a bound: V<3.0, A>0.2, A>200m,\n"
           "                      ohm>10k, Hz<50, F>4.7u, C>85, %>60. Repeat it for\n"
           "                      more: V<3.0 with V>4.2 is one limit of two bounds.\n"
           "  --alarm-deadband PCT\n"
           "                      How far back inside its bound, in percent of the\n"
           "                      bound, a reading must come to clear an alarm (0 to\n"
           "                      100; default 1).\n"
           "  --on-alarm COMMAND  Runs COMMAND for each change of an alarm's state,\n"
           "                      with the event as one JSON object and a newline on\n"
           "                      its standard input. No shell: the words are split\n"
           "                      at spaces, \"...\" keeps spaces in one, \"\"\" is a\n"
           "                      quote. One at a time, in order, up to " +
           std::to_string(AlarmCommand::kMaxWaiting) +
           " waiting;\n"
           "                      one that cannot start, fails, or runs over " +
           std::to_string(kOnAlarmTimeLimit.count() / 1000) +
           " s\n"
           "                      (then it is ended) is told on standard error, and\n"
           "                      the recording goes on meanwhile. Its standard output\n"
           "                      is discarded; its standard error is the recorder's.\n"
           "                      At the end the recorder waits up to " +
           std::to_string(kOnAlarmTimeLimit.count() / 1000) +
           " s for the\n"
           "                      commands still to run.\n";
}

} // namespace

std::string recordUsageText()
{
    return "  ampertrace-cli record [PORT] [--virtual] [--jsonl FILE] [--csv FILE]\n"
           "                        [--append] [--count N] [--duration SECONDS]\n"
           "                        [--rotate daily|hourly|SIZE]\n"
           "                        [--journal PATH | --no-journal] [--journal-keep-days N]\n"
           "                        [--mqtt mqtt://HOST[:PORT][/PREFIX] ...]\n"
           "                        [--alarm LIMIT ...] [--alarm-deadband PCT]\n"
           "                        [--on-alarm COMMAND]\n"
           "      Records every reading of the meter on PORT (a device path or COMn;\n"
           "      default: the meter's USB bridge) into the journal and the files asked\n"
           "      for, without a limit, until --count or --duration or Ctrl-C. JSON\n"
           "      lines go to standard output when neither a file nor a broker is\n"
           "      given; - is standard output. --virtual reads a virtual meter instead,\n"
           "      and every output says so. When the port goes away it is opened again\n"
           "      once it is back.\n"
           "      --rotate starts a new file each day, each hour, or at SIZE (100M): named\n"
           "      with its date and time (log.csv: log-2026-12-13.csv), each CSV with its\n"
           "      header. SIGHUP opens the files again (after a log rotator moved them).\n"
           "      A file another run wrote is left alone: the readings go to a new file\n"
           "      beside it (log.csv: log-2.csv), unless --append; simulated and real\n"
           "      readings never share a file. A file removed or replaced while recording\n"
           "      is made again (said on standard error); a folder removed ends the run.\n"
           "      --journal-keep-days N: ended sessions, and interrupted ones of the\n"
           "      recorder, older than N days go at the start (default 30; 0 keeps all).\n"
           "      Exit 0 when ended, 3 when the meter cannot be opened, 4 when an\n"
           "      output cannot be written.\n"
           "      Publishing to an MQTT broker, from the journal, none lost while the\n"
           "      broker is away:\n" +
           indented(publishUsageText(), 4) +
           "      Limit alarms: each change of an alarm's state (raised, cleared) is a\n"
           "      line on standard error, an event of the session in the journal and,\n"
           "      when publishing, a message on PREFIX/METER/alarm/event, with the\n"
           "      state of every limit retained on PREFIX/METER/alarm.\n" +
           indented(alarmUsageText(), 4);
}

bool parseRecordOptions(const std::vector<std::string> &args, RecordOptions &options,
                        std::string &error)
{
    bool havePort = false;
    std::optional<double> deadband;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        const bool needsValue = arg == "--jsonl" || arg == "--csv" || arg == "--count" ||
                                arg == "--duration" || arg == "--rotate" || arg == "--alarm" ||
                                arg == "--alarm-deadband" || arg == "--on-alarm";
        if (needsValue && (i + 1 >= args.size() || args[i + 1].empty())) {
            error = "option " + arg + " needs a value";
            return false;
        }
        switch (takeSharedOption(args, i, options, options.publish, error)) {
        case OptionTaken::Yes:
            continue;
        case OptionTaken::Error:
            return false;
        case OptionTaken::No:
            break;
        }
        if (arg == "--virtual") {
            options.virtualMeter = true;
        } else if (arg == "--append") {
            options.append = true;
        } else if (arg == "--jsonl") {
            options.jsonlPath = args[++i];
        } else if (arg == "--csv") {
            options.csvPath = args[++i];
        } else if (arg == "--rotate") {
            const std::string &value = args[++i];
            const auto rotation = parseRotation(value);
            if (!rotation) {
                error =
                    "--rotate takes daily, hourly or a size such as 100M, not \"" + value + "\"";
                return false;
            }
            options.rotation = *rotation;
        } else if (arg == "--count") {
            const std::string &value = args[++i];
            long long count = 0;
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), count);
            if (ec != std::errc() || end != value.data() + value.size() || count < 1) {
                error = "--count needs a whole number of readings, not \"" + value + "\"";
                return false;
            }
            options.count = count;
        } else if (arg == "--duration") {
            const std::string &value = args[++i];
            double seconds = 0;
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (ec != std::errc() || end != value.data() + value.size() || !(seconds > 0) ||
                !std::isfinite(seconds)) {
                error = "--duration needs a number of seconds, not \"" + value + "\"";
                return false;
            }
            options.durationSeconds = seconds;
        } else if (arg == "--alarm") {
            const std::string &value = args[++i];
            std::string why;
            if (!addAlarmOption(value, options.alarms, why)) {
                error = "--alarm \"" + value + "\": " + why;
                return false;
            }
        } else if (arg == "--alarm-deadband") {
            const std::string &value = args[++i];
            double percent = 0;
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), percent);
            if (ec != std::errc() || end != value.data() + value.size() || !(percent >= 0) ||
                !(percent <= 100)) {
                error = "--alarm-deadband needs a percentage from 0 to 100, not \"" + value + "\"";
                return false;
            }
            deadband = percent;
        } else if (arg == "--on-alarm") {
            const std::string &value = args[++i];
            options.onAlarm.clear();
            for (const QString &word : QProcess::splitCommand(QString::fromStdString(value)))
                options.onAlarm.push_back(word.toStdString());
            if (options.onAlarm.empty()) {
                error = "--on-alarm needs a command, not \"" + value + "\"";
                return false;
            }
        } else if (!havePort && !arg.empty() && arg[0] != '-') {
            options.port = arg;
            havePort = true;
        } else {
            error = "unexpected argument \"" + arg + "\"";
            return false;
        }
    }
    if (options.virtualMeter && havePort) {
        error = "give a port or --virtual, not both";
        return false;
    }
    if (!options.jsonlPath.empty() && options.jsonlPath == options.csvPath) {
        error = "--jsonl and --csv name the same file";
        return false;
    }
    if (!checkPublishOptions(options.publish, error))
        return false;
    if (options.alarms.empty() && (deadband || !options.onAlarm.empty())) {
        error = std::string(deadband ? "--alarm-deadband" : "--on-alarm") +
                " needs at least one --alarm LIMIT";
        return false;
    }
    for (AlarmLimit &limit : options.alarms)
        limit.deadbandPercent = deadband.value_or(AlarmLimit::kDefaultDeadbandPercent);
    if (options.jsonlPath.empty() && options.csvPath.empty() && !options.publish.enabled())
        options.jsonlPath = "-";
    return true;
}

} // namespace ampertrace
