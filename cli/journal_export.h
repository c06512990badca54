// ampertrace-cli journal export: one session, or a span of it, as the
// program's CSV export, its text report or JSON lines. The CSV and the JSON
// lines are streamed from the journal (a session of any length, in
// constant memory); the text report is a log's, so it keeps the log's limit.
#pragma once

#include "history/time_argument.h"
#include "journal/journal.h"
#include "log/stamp_clock.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace ampertrace
{

enum class ExportFormat { Csv, Report, Jsonl };

struct ExportRequest {
    std::int64_t session = 0;
    bool simulated = false;
    ExportFormat format = ExportFormat::Csv;
    std::string target;               // a file, or "-" for standard output
    std::optional<TimeArgument> from; // both ends included
    std::optional<TimeArgument> to;
    // The CSV's times in ISO 8601 with milliseconds and the UTC offset, not
    // in the report's form.
    bool isoTime = false;
};

int exportSession(Journal &journal, const ExportRequest &request, const StampClock &clock,
                  std::ostream &out, std::ostream &err);

} // namespace ampertrace
