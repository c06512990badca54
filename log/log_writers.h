// The two files the reading log is saved as: the text report and the CSV
// export. Both write records 1 to recordCount, oldest first, in the system's
// 8-bit code page (UTF-8 here, the ANSI code page on Windows) with CR LF after
// every line, and replace the target file only once the whole text has been
// written.
#pragma once

#include "log/reading_log.h"
#include "log/stamp_clock.h"

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace ampertrace
{

// What a write did. On failure `error` says what went wrong, for the caller
// to show or log; the target file is then left as it was before.
struct WriteResult {
    bool ok = false;
    std::string error;

    explicit operator bool() const { return ok; }
    static WriteResult success() { return {true, {}}; }
    static WriteResult failure(std::string reason) { return {false, std::move(reason)}; }
};

// Width of the text report's columns, in characters.
inline constexpr std::size_t kReportColumnWidth = 14;

// Number of characters (UTF-8 code points) in a text.
std::size_t textWidth(std::string_view utf8);

// Appends one text report line: each item starts at the next multiple of 14
// characters after the end of the one before it, at least one blank apart.
// Ends the line with CR LF.
void appendReportLine(std::string &out, std::span<const std::string_view> items);
void appendReportLine(std::string &out, std::initializer_list<std::string_view> items);

// The full text of each file, exactly as written. A log that holds simulated
// readings gets kSimulatedMarkLine first.
std::string textReportContent(const ReadingLog &log, std::string_view title,
                              const StampText &stamp);
std::string csvExportContent(const ReadingLog &log);
// The value text of an overload, as the panel, the grid and the report show
// it; the CSV writes it in place of the number, JSON gives the value as null.
inline constexpr std::string_view kOverloadText = ".OL";
inline bool isOverloadText(std::string_view data)
{
    return data == kOverloadText;
}

// The CSV export's header line and one record's line, CR LF included; an
// overload's value is written as .OL.
inline constexpr std::string_view kCsvHeaderLine = "\"NO.\",\"FUN\",\"DATA\",\"UNIT\",\"TIME\"\r\n";
void appendCsvRow(std::string &out, const DataRecord &record);

// The first line of every CSV file and text report of readings from the
// virtual meter, before the header or the title: made-up readings are never
// taken for measured ones.
inline constexpr std::string_view kSimulatedMarkLine =
    "\"SIMULATED READINGS from the virtual meter\"\r\n";

// Shortest text of `value` rounded to 15 significant digits, with a full
// stop as the decimal separator whatever the locale ("1.2345", "-0.5", "0"
// for -0; an exponent only for magnitudes below 0.0001 or from 10^15 on: "1e-07").
std::string csvNumber(double value);

// The path named by a UTF-8 text (as the save dialog gives it). On Windows a
// plain std::string would be read in the ANSI code page instead.
std::filesystem::path pathFromUtf8(std::string_view utf8);

// A UTF-8 text in the system's 8-bit code page, as the files are written:
// unchanged here; on Windows in the ANSI code page (GetACP), where a character
// the code page lacks becomes "?".
std::string toSystemCodePage(std::string_view utf8);
#ifdef _WIN32
// The same in a given Windows code page.
std::string toCodePage(std::string_view utf8, unsigned codePage);
#endif

// Writes `bytes` to `path`, creating or replacing it: through a temporary
// file in the same folder that is renamed over the target at the end, so a
// failure never leaves a half-written file in its place. A symbolic link is
// written through to its target; an existing file keeps its permissions, and
// one that may not be written is refused as it would be by a direct write,
// and so is a folder, a device or a pipe at the path.
WriteResult writeFileReplacing(const std::filesystem::path &path, std::string_view bytes);

// The text report: line 1 the title, the date and the time from `clock`,
// line 2 empty, then one line per record: number, function, data, unit, time.
WriteResult writeTextReport(const ReadingLog &log, const std::filesystem::path &path,
                            std::string_view title, const StampClock &clock);

// The CSV export: the header "NO.","FUN","DATA","UNIT","TIME", then one line
// per record: number,"function",value,"unit","time" (value .OL for an overload).
WriteResult writeCsvExport(const ReadingLog &log, const std::filesystem::path &path);

} // namespace ampertrace
