#include "cli/journal_stats.h"

#include "cli/journal_span.h"
#include "history/local_time.h"
#include "history/statistics.h"
#include "journal/journal_path.h"
#include "log/exit_codes.h"
#include "log/iso_time.h"

#include <algorithm>
#include <ostream>

namespace ampertrace
{

std::string journalStatsUsageText()
{
    return "  ampertrace-cli journal stats ID|last [--from TIME] [--to TIME] [--json]\n"
           "                               [--journal PATH]\n"
           "      Statistics of a session (default the whole of it), per quantity, in\n"
           "      the base unit: readings, overloads (left out of every other figure),\n"
           "      mean, standard deviation, min and max with their time and number,\n"
           "      first, last, duration, and the charge of a current. TIME as for plot;\n"
           "      both ends are included. --json: one object.\n";
}

namespace
{

struct QuantitySpan {
    const Series *series = nullptr;
    IndexSpan span;
};

} // namespace

int runJournalStats(const std::vector<std::string> &args, std::ostream &out, std::ostream &err)
{
    const auto usage = [&](const std::string &what) {
        err << "ampertrace-cli journal stats: " << what << '\n' << journalStatsUsageText();
        return kExitUsage;
    };
    JournalSpanOptions options;
    bool json = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        std::string error;
        if (takeSpanOption(args, i, options, false, error)) {
            if (!error.empty())
                return usage(error);
        } else if (arg == "--json") {
            json = true;
        } else if (options.which.empty() && arg.rfind("--", 0) != 0) {
            options.which = arg;
        } else {
            return usage("unexpected argument \"" + arg + "\"");
        }
    }
    if (options.which.empty())
        return usage("stats needs a session (an id or last)");
    if (options.journal.empty())
        options.journal = defaultJournalPath();

    if (const std::string reversed =
            reversedSpanText(options.from, options.to, options.fromText, options.toText);
        !reversed.empty()) {
        err << "ampertrace-cli journal stats: " << reversed << '\n';
        return kExitFailure;
    }
    const std::optional<std::int64_t> id =
        resolveSession(options.journal, options.which, "stats", err);
    if (!id)
        return kExitFailure;
    const SessionLoad load = loadSession(options.journal, *id);
    if (!load) {
        err << "ampertrace-cli journal stats: " << load.text << '\n';
        return kExitFailure;
    }
    const SessionData &data = *load.data;
    // Of a damaged journal, every reading that can be read; what cannot is
    // named, and the exit status says so.
    const std::vector<std::string> missing = missingTexts(*id, load);
    for (const std::string &stretch : missing)
        err << "ampertrace-cli journal stats: " << stretch
            << " cannot be read: " << load.missingReason << '\n';
    const int done = missing.empty() ? kExitOk : kExitFailure;

    // Each quantity with a reading in the span, the one with most readings first.
    std::vector<QuantitySpan> spans;
    std::optional<std::int64_t> firstMs;
    std::optional<std::int64_t> lastMs;
    for (const Series &s : data.series()) {
        const IndexSpan span = indexSpanOf(s, options.from, options.to);
        if (span.first >= span.last)
            continue;
        spans.push_back({&s, span});
        firstMs = std::min(firstMs.value_or(s.time(span.first)), s.time(span.first));
        lastMs = std::max(lastMs.value_or(s.time(span.last - 1)), s.time(span.last - 1));
    }
    if (!data.series().empty())
        if (const std::string reversed =
                reversedSpanText(options.from, options.to, options.fromText, options.toText,
                                 &data.series()[data.mainSeries()]);
            !reversed.empty()) {
            err << "ampertrace-cli journal stats: " << reversed << '\n';
            return kExitFailure;
        }
    if (spans.empty()) {
        err << "ampertrace-cli journal stats: no reading of session " << *id << " in that span\n";
        return kExitFailure;
    }
    std::stable_sort(spans.begin(), spans.end(), [](const QuantitySpan &a, const QuantitySpan &b) {
        return a.span.last - a.span.first > b.span.last - b.span.first;
    });
    // The span's ends: the times asked for, else its first and last reading.
    const bool fromTime = options.from && options.from->kind == TimeArgument::Kind::Time;
    const bool toTime = options.to && options.to->kind == TimeArgument::Kind::Time;
    const std::int64_t from = fromTime ? options.from->value : *firstMs;
    const std::int64_t to = toTime ? options.to->value : *lastMs;

    std::string text;
    if (json) {
        text = "{\"session\":" + std::to_string(*id) +
               ",\"simulated\":" + (data.summary.info.simulated ? "true" : "false") +
               ",\"from\":\"" + isoLocalTime(from) + "\",\"to\":\"" + isoLocalTime(to) +
               "\",\"quantities\":[";
        for (std::size_t i = 0; i < spans.size(); ++i)
            text += (i == 0 ? "" : ",") +
                    statisticsJson(
                        statisticsOf(*spans[i].series, spans[i].span.first, spans[i].span.last));
        text += "]}\n";
    } else {
        // The span's ends with their offset from UTC, as `journal list` gives times.
        text = "Session " + std::to_string(*id) + ": " + isoLocalTime(from) + " to " +
               isoLocalTime(to) + " (" + durationText(to - from) + ")\n";
        if (data.summary.info.simulated)
            text += "SIMULATED READINGS from the virtual meter\n";
        for (const QuantitySpan &q : spans)
            text += "\n" + statisticsText(statisticsOf(*q.series, q.span.first, q.span.last));
    }
    out << text;
    out.flush();
    return out ? done : kExitFailure;
}

} // namespace ampertrace
