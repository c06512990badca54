// What `journal plot`, `journal stats` and `journal export` share: the
// session (an id or last), the journal, the span (--from, --to) and the
// quantity, read from their words and resolved against the journal.
#pragma once

#include "history/session_loader.h"
#include "history/time_argument.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace ampertrace
{

struct JournalSpanOptions {
    std::string which; // an id or "last"
    std::filesystem::path journal;
    std::optional<TimeArgument> from;
    std::optional<TimeArgument> to;
    std::string fromText; // as typed
    std::string toText;
    std::string quantity; // empty: the one with most readings
};

// A span whose end comes before its start, said so: "the span is reversed:
// --from #2000 comes after --to #1000". Ends of one kind are compared as
// given; a time and a reading number, by the times of `series`' readings
// (without a series, not at all). Empty when it is not reversed.
std::string reversedSpanText(const std::optional<TimeArgument> &from,
                             const std::optional<TimeArgument> &to, const std::string &fromText,
                             const std::string &toText, const Series *series = nullptr);

// A time argument's value that cannot be used, said so; `option` is --from or --to.
std::string badTimeText(const std::string &value);

// Takes --journal, --from, --to and --quantity (when `withQuantity`) from
// `args` at `i`, moving past their values; false when `args[i]` is none of
// them. `error` says what was wrong with a value (then it returns true).
bool takeSpanOption(const std::vector<std::string> &args, std::size_t &i,
                    JournalSpanOptions &options, bool withQuantity, std::string &error);

// The session id `which` names in the journal at `path`: a number, or
// "last" for the newest. Prints what went wrong to `err` and gives none.
std::optional<std::int64_t> resolveSession(const std::filesystem::path &path,
                                           const std::string &which, const std::string &command,
                                           std::ostream &err);

// The readings of `series` from `from` to `to`, both ends included: a time,
// or a reading number. Without an end, the series' first or last reading.
struct IndexSpan {
    std::size_t first = 0;
    std::size_t last = 0; // one past the end
};
IndexSpan indexSpanOf(const Series &series, const std::optional<TimeArgument> &from,
                      const std::optional<TimeArgument> &to);

// The quantity named on the command line as it is stored: "V", "A", "Ω"
// ("ohm" and "Ohm" too), "Hz", "F", "°C" ("C", "degC"), "%".
std::string quantityOfName(const std::string &name);

} // namespace ampertrace
