#include "cli/journal_span.h"

#include "journal/journal_path.h"
#include "journal/session_reader.h"

#include <charconv>
#include <ostream>

namespace ampertrace
{

bool takeSpanOption(const std::vector<std::string> &args, std::size_t &i,
                    JournalSpanOptions &options, bool withQuantity, std::string &error)
{
    const std::string &arg = args[i];
    const bool known = arg == "--journal" || arg == "--from" || arg == "--to" ||
                       (withQuantity && arg == "--quantity");
    if (!known)
        return false;
    if (i + 1 >= args.size()) {
        error = "option " + arg + " needs a value";
        return true;
    }
    const std::string &value = args[++i];
    if (arg == "--journal") {
        options.journal = std::filesystem::path(value);
    } else if (arg == "--quantity") {
        options.quantity = quantityOfName(value);
    } else {
        const std::optional<TimeArgument> parsed = parseTimeArgument(value);
        if (!parsed)
            error = badTimeText(value);
        (arg == "--from" ? options.from : options.to) = parsed;
        (arg == "--from" ? options.fromText : options.toText) = value;
    }
    return true;
}

std::string badTimeText(const std::string &value)
{
    const bool zero = value.size() > 1 && value.front() == '#' &&
                      value.find_first_not_of('0', 1) == std::string::npos;
    if (zero)
        return "\"" + value + "\" names no reading: readings are numbered from #1";
    return "\"" + value +
           "\" is not a time (2026-03-29T02:30:00, with +02:00 or Z, or #N for a reading number)";
}

std::string reversedSpanText(const std::optional<TimeArgument> &from,
                             const std::optional<TimeArgument> &to, const std::string &fromText,
                             const std::string &toText, const Series *series)
{
    if (!from || !to)
        return {};
    bool reversed = false;
    if (from->kind == to->kind) {
        reversed = from->value > to->value;
    } else if (series && !series->empty()) {
        // A reading number stands for its reading's time: the first reading
        // from it at the start, the last one up to it at the end.
        const auto startMs = [&]() -> std::optional<std::int64_t> {
            if (from->kind == TimeArgument::Kind::Time)
                return from->value;
            const std::size_t i = series->firstNumberedFrom(from->value);
            return i < series->size() ? std::optional(series->time(i)) : std::nullopt;
        }();
        const auto endMs = [&]() -> std::optional<std::int64_t> {
            if (to->kind == TimeArgument::Kind::Time)
                return to->value;
            const std::size_t i = series->firstNumberedFrom(to->value + 1);
            return i > 0 ? std::optional(series->time(i - 1)) : std::nullopt;
        }();
        reversed = startMs && endMs && *endMs < *startMs;
    }
    if (!reversed)
        return {};
    return "the span is reversed: --from " + fromText + " comes after --to " + toText +
           "; give the earlier end with --from";
}

std::optional<std::int64_t> resolveSession(const std::filesystem::path &path,
                                           const std::string &which, const std::string &command,
                                           std::ostream &err)
{
    if (const std::string problem = journalFileProblem(path); !problem.empty()) {
        err << "ampertrace-cli journal " << command << ": " << problem << '\n';
        return std::nullopt;
    }
    SessionReader reader;
    if (const JournalStatus opened = reader.open(path); !opened) {
        err << "ampertrace-cli journal " << command << ": cannot read " << path.string() << ": "
            << opened.text << '\n';
        return std::nullopt;
    }
    if (which == "last") {
        std::int64_t newest = 0;
        if (const JournalStatus read = reader.newestSessionId(newest); !read) {
            err << "ampertrace-cli journal " << command << ": cannot read " << path.string() << ": "
                << read.text << '\n';
            return std::nullopt;
        }
        if (newest == 0) {
            err << "ampertrace-cli journal " << command << ": no session in " << path.string()
                << '\n';
            return std::nullopt;
        }
        return newest;
    }
    std::int64_t id = 0;
    const auto [end, failed] = std::from_chars(which.data(), which.data() + which.size(), id);
    if (failed != std::errc() || end != which.data() + which.size() || id <= 0) {
        err << "ampertrace-cli journal " << command << ": \"" << which
            << "\" is not a session id (a number, or last)\n";
        return std::nullopt;
    }
    std::optional<SessionSummary> session;
    if (const JournalStatus read = reader.sessionInfo(id, session); !read) {
        err << "ampertrace-cli journal " << command << ": cannot read " << path.string() << ": "
            << read.text << '\n';
        return std::nullopt;
    }
    if (!session) {
        err << "ampertrace-cli journal " << command << ": no session " << which << " in "
            << path.string() << '\n';
        return std::nullopt;
    }
    return id;
}

IndexSpan indexSpanOf(const Series &series, const std::optional<TimeArgument> &from,
                      const std::optional<TimeArgument> &to)
{
    IndexSpan span{0, series.size()};
    if (from)
        span.first = from->kind == TimeArgument::Kind::Time ? series.firstAtOrAfter(from->value)
                                                            : series.firstNumberedFrom(from->value);
    if (to)
        span.last = to->kind == TimeArgument::Kind::Time ? series.firstAfter(to->value)
                                                         : series.firstNumberedFrom(to->value + 1);
    if (span.last < span.first)
        span.last = span.first;
    return span;
}

std::string quantityOfName(const std::string &name)
{
    if (name == "ohm" || name == "Ohm" || name == "ohms")
        return "\u03A9";
    if (name == "C" || name == "degC")
        return "\u00B0C";
    return name;
}

} // namespace ampertrace
