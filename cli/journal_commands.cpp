#include "cli/journal_commands.h"

#include "alarm/alarm_json.h"
#include "cli/cli_commands.h"
#include "cli/journal_export.h"
#include "cli/journal_plot.h"
#include "cli/journal_span.h"
#include "cli/journal_stats.h"
#include "decoder/decode_frame.h"
#include "decoder/reading_json.h"
#include "journal/journal.h"
#include "journal/journal_path.h"
#include "log/iso_time.h"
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
           "      (clean, failed, cleared, limit; open while it is recorded,\n"
           "      interrupted when its program or recorder is gone, seen: interrupted\n"
           "      and not restored), real or simulated, port, program or recorder; a\n"
           "      header line first on a terminal. --json: one object a line.\n"
           "  ampertrace-cli journal show ID|last [--json] [--journal PATH]\n"
           "      The session and its events, one a line: the port lost and back, and\n"
           "      limit alarms raised, acknowledged and cleared, as text (--json: each\n"
           "      alarm's JSON as its detail).\n"
           "  ampertrace-cli journal export ID|last (--csv FILE [--iso-time] | --report FILE\n"
           "                                | --jsonl FILE) [--from TIME] [--to TIME]\n"
           "                                [--journal PATH]\n"
           "      Writes a session (or the span from TIME to TIME, both included) as the\n"
           "      program saves (--report) and exports (--csv) its log, or as JSON\n"
           "      lines; - is standard output. Simulated readings say so on the first\n"
           "      line. CSV and JSON lines of any length; a report of at most a log's\n"
           "      50000 readings. --iso-time: the CSV's times in ISO 8601 with\n"
           "      milliseconds and the UTC offset, rather than as the report writes them.\n"
           "      The journal is $XDG_STATE_HOME/ampertrace/journal.db, else\n"
           "      ~/.local/state/ampertrace/journal.db, unless --journal PATH; reading\n"
           "      leaves it byte for byte as it was. Of a damaged journal every session\n"
           "      and reading that can still be read is listed, exported, counted or\n"
           "      drawn, and what cannot is named (exit 1).\n" +
           journalPlotUsageText() + journalStatsUsageText();
}

namespace
{

constexpr const char *kListHeader = "id\tstart\tend\treadings\tended\tkind\tport\tsource\n";

// A moment as the journal keeps it (ISO 8601 with the offset of the zone it
// was recorded in), in this machine's local time with its offset: one
// convention for every time the tool prints, whatever zone recorded it.
std::string localIso(const std::string &stored)
{
    const std::optional<TimeArgument> moment = parseTimeArgument(stored, false);
    return moment ? isoLocalTime(moment->value) : stored;
}

std::string sessionJson(const SessionSummary &s, const std::string &ended)
{
    return "{\"id\":" + std::to_string(s.id) +
           ",\"start\":" + jsonString(isoLocalTime(s.startedMs)) +
           ",\"end\":" + (s.ended ? jsonString(localIso(*s.ended)) : std::string("null")) +
           ",\"readings\":" + std::to_string(s.readings) + ",\"ended\":" + jsonString(ended) +
           ",\"simulated\":" + (s.info.simulated ? "true" : "false") +
           ",\"port\":" + jsonString(s.info.port) + ",\"source\":" + jsonString(s.info.source) +
           ",\"version\":" + jsonString(s.info.version) + "}";
}

std::string sessionLine(const SessionSummary &s, const std::string &ended)
{
    return std::to_string(s.id) + '\t' + isoLocalTime(s.startedMs) + '\t' +
           (s.ended ? localIso(*s.ended) : std::string("-")) + '\t' + std::to_string(s.readings) +
           '\t' + ended + '\t' + (s.info.simulated ? "simulated" : "real") + '\t' + s.info.port +
           '\t' + s.info.source + '\n';
}

// "session 3", "sessions 3 to 5", "sessions from 3 on".
std::string sessionsNamed(const UnreadableSession &u)
{
    if (u.lastId && *u.lastId == u.id)
        return "session " + std::to_string(u.id);
    if (u.lastId)
        return "sessions " + std::to_string(u.id) + " to " + std::to_string(*u.lastId);
    return "sessions from " + std::to_string(u.id) + " on";
}

// An event's detail for people: an alarm's JSON as its text; any other
// detail, and an alarm's that cannot be read, as it is.
std::string eventDetailText(const JournalEvent &event)
{
    if (event.kind == kAlarmEventKind)
        if (const std::optional<AlarmEvent> alarm = parseAlarmEventJson(event.detail))
            return alarmEventText(*alarm);
    return event.detail;
}

// Opens the journal for reading; it must exist already.
bool openForReading(const std::filesystem::path &path, Journal &journal, std::ostream &err)
{
    if (const std::string problem = journalFileProblem(path); !problem.empty()) {
        err << "ampertrace-cli journal: " << problem << '\n';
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

// The session `which` names ("last" or the id `id`) among those whose row
// could be read.
std::optional<SessionSummary> findSession(const std::string &which, std::int64_t id,
                                          const std::vector<SessionSummary> &sessions,
                                          const std::vector<UnreadableSession> &unreadable)
{
    std::optional<SessionSummary> found;
    const auto consider = [&](const SessionSummary &s) {
        if (which == "last" ? (!found || s.id > found->id) : s.id == id)
            found = s;
    };
    for (const SessionSummary &s : sessions)
        consider(s);
    for (const UnreadableSession &u : unreadable)
        if (u.row)
            consider(*u.row);
    return found;
}

// Sessions whose own rows cannot be read and among which `id` may be
// (for "last": any after `id`).
const UnreadableSession *rowsUnreadableAround(const std::string &which, std::int64_t id,
                                              const std::vector<UnreadableSession> &unreadable)
{
    for (const UnreadableSession &u : unreadable) {
        if (u.row)
            continue;
        if (which == "last" ? (!u.lastId || *u.lastId > id)
                            : (id >= u.id && (!u.lastId || id <= *u.lastId)))
            return &u;
    }
    return nullptr;
}

} // namespace

int runJournalCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err,
                      const StampClock &clock, bool outIsTerminal)
{
    const auto usage = [&](const std::string &what) {
        err << "ampertrace-cli journal: " << what
            << "\nfor the usage: ampertrace-cli journal --help\n";
        return kExitUsage;
    };
    if (args.empty())
        return usage("list, show or export?");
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
    std::string fromText;
    std::string toText;
    bool isoTime = false;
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
            (arg == "--from" ? fromText : toText) = args[i];
            if (!(arg == "--from" ? from : to))
                return usage(badTimeText(args[i]));
        } else if (arg == "--json" && (verb == "list" || verb == "show")) {
            json = true;
        } else if (arg == "--iso-time" && verb == "export") {
            isoTime = true;
        } else if (needsValue && verb == "export") {
            if (format)
                return usage("give one of --csv, --report and --jsonl");
            format = arg == "--csv"      ? ExportFormat::Csv
                     : arg == "--report" ? ExportFormat::Report
                                         : ExportFormat::Jsonl;
            target = args[++i];
        } else if ((verb == "export" || verb == "show") && which.empty() &&
                   arg.rfind("--", 0) != 0) {
            which = arg;
        } else {
            return usage("unexpected argument \"" + arg + "\"");
        }
    }
    if (verb != "list" && verb != "export" && verb != "show")
        return usage("unknown journal command \"" + verb + "\"");
    if (verb == "export" && (which.empty() || !format))
        return usage("export needs a session (an id or last) and one of --csv, --report, --jsonl");
    if (isoTime && format != ExportFormat::Csv)
        return usage("--iso-time goes with --csv (the report keeps its own times, and JSON lines "
                     "have ISO 8601 times already)");
    if (verb == "show" && which.empty())
        return usage("show needs a session (an id or last)");
    if (const std::string reversed = reversedSpanText(from, to, fromText, toText);
        !reversed.empty()) {
        err << "ampertrace-cli journal: " << reversed << '\n';
        return kExitFailure;
    }
    std::int64_t id = 0;
    if (!which.empty() && which != "last") {
        const auto [end, error] = std::from_chars(which.data(), which.data() + which.size(), id);
        if (error != std::errc() || end != which.data() + which.size())
            return usage("\"" + which + "\" is not a session id");
    }
    if (path.empty())
        path = defaultJournalPath();

    Journal journal;
    if (!openForReading(path, journal, err))
        return kExitFailure;
    // Of a damaged journal, whatever can still be read.
    std::vector<SessionSummary> sessions;
    std::vector<UnreadableSession> unreadable;
    if (const JournalStatus listed = journal.readableSessions(sessions, unreadable); !listed) {
        err << "ampertrace-cli journal: cannot read " << path.string() << ": " << listed.text
            << '\n';
        return kExitFailure;
    }
    const auto nameUnreadable = [&](const UnreadableSession &u) {
        err << "ampertrace-cli journal: " << sessionsNamed(u) << " of " << path.string()
            << " cannot be read: " << u.status.text << '\n';
    };

    if (verb == "list") {
        std::ostringstream text;
        if (outIsTerminal && !json)
            text << kListHeader;
        for (const SessionSummary &s : sessions) {
            const std::string ended = sessionStateWord(s, path);
            text << (json ? sessionJson(s, ended) + '\n' : sessionLine(s, ended));
        }
        out << text.str();
        out.flush();
        for (const UnreadableSession &u : unreadable)
            nameUnreadable(u);
        return out && unreadable.empty() ? kExitOk : kExitFailure;
    }

    const std::optional<SessionSummary> session = findSession(which, id, sessions, unreadable);
    // "last" may be among sessions that cannot be read: they are named.
    if (const UnreadableSession *around =
            rowsUnreadableAround(which, session ? session->id : id, unreadable))
        nameUnreadable(*around);
    if (!session) {
        if (which == "last" || !rowsUnreadableAround(which, id, unreadable))
            err << "ampertrace-cli journal: no session " << which << " in " << path.string()
                << '\n';
        return kExitFailure;
    }
    const bool complete = std::any_of(sessions.begin(), sessions.end(),
                                      [&](const SessionSummary &s) { return s.id == session->id; });

    if (verb == "show") {
        std::vector<JournalEvent> events;
        const JournalStatus read = journal.events(session->id, events);
        const std::string ended = sessionStateWord(*session, path);
        std::ostringstream text;
        if (json) {
            std::string object = sessionJson(*session, ended);
            object.pop_back();
            object += ",\"events\":[";
            for (std::size_t i = 0; i < events.size(); ++i)
                object += std::string(i ? "," : "") +
                          "{\"at\":" + jsonString(isoLocalTime(events[i].atMs)) +
                          ",\"kind\":" + jsonString(events[i].kind) +
                          ",\"detail\":" + jsonString(events[i].detail) + "}";
            text << object << "]}\n";
        } else {
            text << "session   " << session->id << '\n'
                 << "source    " << session->info.source << ' ' << session->info.version << '\n'
                 << "port      " << (session->info.port.empty() ? "-" : session->info.port) << '\n'
                 << "started   " << isoLocalTime(session->startedMs) << '\n'
                 << "ended     " << (session->ended ? localIso(*session->ended) : "-") << " ("
                 << ended << ")\n"
                 << "readings  " << (complete ? std::to_string(session->readings) : "?") << ", "
                 << (session->info.simulated ? "SIMULATED, from the virtual meter" : "real") << '\n'
                 << "events    " << events.size() << '\n';
            for (const JournalEvent &e : events)
                text << isoLocalTime(e.atMs) << '\t' << e.kind << '\t' << eventDetailText(e)
                     << '\n';
        }
        out << text.str();
        out.flush();
        if (!read)
            err << "ampertrace-cli journal: the events of session " << session->id
                << " cannot be read: " << read.text << '\n';
        if (!complete)
            nameUnreadable({session->id, session->id, {JournalFault::Unreadable, "damaged"}, {}});
        return out && read && complete ? kExitOk : kExitFailure;
    }

    // Export: every record that can be read, in order (streamed for CSV and
    // JSON lines); stretches that cannot are named.
    ExportRequest request;
    request.session = session->id;
    request.simulated = session->info.simulated;
    request.format = *format;
    request.target = target;
    request.from = from;
    request.to = to;
    request.isoTime = isoTime;
    return exportSession(journal, request, clock, out, err);
}

} // namespace ampertrace
