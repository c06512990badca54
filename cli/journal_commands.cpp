#include "cli/journal_commands.h"

#include "cli/cli_commands.h"
#include "cli/journal_export.h"
#include "cli/journal_plot.h"
#include "cli/journal_stats.h"
#include "decoder/decode_frame.h"
#include "decoder/reading_json.h"
#include "journal/journal.h"
#include "journal/journal_path.h"
#include "log/log_writers.h"
#include "log/record_json.h"
#include "log/save_path_prompt.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

namespace ampertrace
{

std::string journalUsageText()
{
    return "  ampertrace-cli journal list [--json] [--journal PATH]\n"
           "      One line a session: id, start, end (or -), readings, how it ended\n"
           "      (clean, cleared, limit, open, or seen: not ended and not restored),\n"
           "      real or simulated, port. --json: one object a line.\n"
           "  ampertrace-cli journal export ID|last (--csv FILE | --report FILE | --jsonl FILE)\n"
           "                                [--from TIME] [--to TIME] [--journal PATH]\n"
           "      Writes a session (or the span from TIME to TIME, both included) as the\n"
           "      program saves (--report) and exports (--csv) its log, or as JSON\n"
           "      lines; - is standard output. CSV and JSON lines of any length; the\n"
           "      report holds at most a log's 50000 readings.\n"
           "      The journal is $XDG_STATE_HOME/ampertrace/journal.db, else\n"
           "      ~/.local/state/ampertrace/journal.db, unless --journal PATH.\n" +
           journalPlotUsageText() + journalStatsUsageText();
}

namespace
{

std::string endWord(const SessionSummary &s)
{
    if (s.end == SessionEnd::Open && s.seen)
        return "seen";
    return sessionEndName(s.end);
}

std::string sessionJson(const SessionSummary &s)
{
    std::string line =
        "{\"id\":" + std::to_string(s.id) + ",\"start\":" + jsonString(s.started) +
        ",\"end\":" + (s.ended ? jsonString(*s.ended) : std::string("null")) +
        ",\"readings\":" + std::to_string(s.readings) + ",\"ended\":" + jsonString(endWord(s)) +
        ",\"simulated\":" + (s.info.simulated ? "true" : "false") +
        ",\"port\":" + jsonString(s.info.port) + ",\"source\":" + jsonString(s.info.source) +
        ",\"version\":" + jsonString(s.info.version) + "}";
    return line;
}

// Opens the journal for reading; it must exist already.
bool openForReading(const std::filesystem::path &path, Journal &journal, std::ostream &err)
{
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        err << "ampertrace-cli journal: no journal at " << path.string() << '\n';
        return false;
    }
    const JournalStatus opened = journal.open(path, Journal::OpenOptions{false});
    if (!opened) {
        err << "ampertrace-cli journal: cannot read " << path.string() << ": " << opened.text
            << '\n';
        return false;
    }
    return true;
}

} // namespace

int runJournalCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err,
                      const StampClock &clock)
{
    const auto usage = [&](const std::string &what) {
        err << "ampertrace-cli journal: " << what << '\n' << journalUsageText();
        return kExitUsage;
    };
    if (args.empty())
        return usage("list or export?");
    const std::string &verb = args[0];
    if (verb == "plot")
        return runJournalPlot({args.begin() + 1, args.end()}, out, err);
    if (verb == "stats")
        return runJournalStats({args.begin() + 1, args.end()}, out, err);
    std::filesystem::path path;
    bool json = false;
    std::optional<ExportFormat> format;
    std::string target;
    std::string which;
    std::optional<TimeArgument> from;
    std::optional<TimeArgument> to;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &arg = args[i];
        const bool needsValue = arg == "--journal" || arg == "--csv" || arg == "--report" ||
                                arg == "--jsonl" || arg == "--from" || arg == "--to";
        if (needsValue && i + 1 >= args.size())
            return usage("option " + arg + " needs a value");
        if (arg == "--journal") {
            path = pathFromUtf8(args[++i]);
        } else if ((arg == "--from" || arg == "--to") && verb == "export") {
            (arg == "--from" ? from : to) = parseTimeArgument(args[++i]);
            if (!(arg == "--from" ? from : to))
                return usage("\"" + args[i] + "\" is not a time (ISO 8601, or #N)");
        } else if (arg == "--json" && verb == "list") {
            json = true;
        } else if (needsValue && verb == "export") {
            if (format)
                return usage("give one of --csv, --report and --jsonl");
            format = arg == "--csv"      ? ExportFormat::Csv
                     : arg == "--report" ? ExportFormat::Report
                                         : ExportFormat::Jsonl;
            target = args[++i];
        } else if (verb == "export" && which.empty() && arg.rfind("--", 0) != 0) {
            which = arg;
        } else {
            return usage("unexpected argument \"" + arg + "\"");
        }
    }
    if (verb != "list" && verb != "export")
        return usage("unknown journal command \"" + verb + "\"");
    if (verb == "export" && (which.empty() || !format))
        return usage("export needs a session (an id or last) and one of --csv, --report, --jsonl");
    if (path.empty())
        path = defaultJournalPath();

    Journal journal;
    if (!openForReading(path, journal, err))
        return kExitFailure;
    std::vector<SessionSummary> sessions;
    if (const JournalStatus listed = journal.sessions(sessions); !listed) {
        err << "ampertrace-cli journal: cannot read " << path.string() << ": " << listed.text
            << '\n';
        return kExitFailure;
    }

    if (verb == "list") {
        std::ostringstream text;
        for (const SessionSummary &s : sessions) {
            if (json)
                text << sessionJson(s) << '\n';
            else
                text << s.id << '\t' << s.started << '\t' << s.ended.value_or("-") << '\t'
                     << s.readings << '\t' << endWord(s) << '\t'
                     << (s.info.simulated ? "simulated" : "real") << '\t' << s.info.port << '\n';
        }
        out << text.str();
        out.flush();
        return out ? kExitOk : kExitFailure;
    }

    std::optional<std::int64_t> id;
    if (which == "last") {
        if (!sessions.empty())
            id = sessions.back().id;
    } else {
        std::int64_t number = 0;
        const auto [end, error] =
            std::from_chars(which.data(), which.data() + which.size(), number);
        if (error != std::errc() || end != which.data() + which.size())
            return usage("\"" + which + "\" is not a session id");
        for (const SessionSummary &s : sessions)
            if (s.id == number)
                id = number;
    }
    if (!id) {
        err << "ampertrace-cli journal: no session " << which << " in " << path.string() << '\n';
        return kExitFailure;
    }
    ExportRequest request;
    request.session = *id;
    request.simulated = std::any_of(sessions.begin(), sessions.end(),
                                    [&](const auto &s) { return s.id == *id && s.info.simulated; });
    request.format = *format;
    request.target = target;
    request.from = from;
    request.to = to;
    return exportSession(journal, request, clock, out, err);
}

} // namespace ampertrace
