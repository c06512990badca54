#include "log/log_writers.h"

#include "log/replacing_file.h"

#include <charconv>
#include <cstdio>

namespace fs = std::filesystem;

namespace ampertrace
{

namespace
{

// Room for "NO." through "TIME" in a typical record plus column padding.
constexpr std::size_t kBytesPerRecordGuess = 80;

void appendInt(std::string &out, std::int32_t value)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

} // namespace

std::size_t textWidth(std::string_view utf8)
{
    std::size_t width = 0;
    for (const char c : utf8)
        width += (static_cast<unsigned char>(c) & 0xC0) != 0x80; // not a continuation byte
    return width;
}

void appendReportLine(std::string &out, std::initializer_list<std::string_view> items)
{
    appendReportLine(out, std::span<const std::string_view>(items.begin(), items.size()));
}

void appendReportLine(std::string &out, std::span<const std::string_view> items)
{
    std::size_t column = 0;
    bool first = true;
    for (const std::string_view item : items) {
        if (!first) {
            // Next multiple of the column width, at least one blank after the previous item.
            const std::size_t start = (column / kReportColumnWidth + 1) * kReportColumnWidth;
            out.append(start - column, ' ');
            column = start;
        }
        first = false;
        out += item;
        column += textWidth(item);
    }
    out += "\r\n";
}

std::string textReportContent(const ReadingLog &log, std::string_view title, const StampText &stamp)
{
    const std::int32_t count = log.recordCount();
    std::string out;
    out.reserve(static_cast<std::size_t>(count) * kBytesPerRecordGuess + 256);
    if (log.holdsSimulated())
        out += kSimulatedMarkLine;
    appendReportLine(out, {title, stamp.date, stamp.time});
    out += "\r\n";
    char number[16];
    for (std::int32_t i = 1; i <= count; ++i) {
        const DataRecord &r = log.record(i);
        const auto end = std::to_chars(number, number + sizeof number, r.number).ptr;
        appendReportLine(out, {std::string_view(number, static_cast<std::size_t>(end - number)),
                               r.function, r.data, r.unit, r.time});
    }
    return out;
}

namespace
{
// At most 15 significant digits, the most a double keeps of any decimal
// text: the decoder's products such as 12345 x 0.0001 (1.2345000000000002)
// come out as the meter showed them (1.2345). Trailing zeros are dropped, a
// full stop is the separator whatever the locale, and an exponent appears
// only below 0.0001 or from 10^15 on, which no meter reading reaches. A
// reading the meter shows as "-0.0000" carries the value -0, which is not
// negative: it is written as 0.
constexpr int kCsvSignificantDigits = 15;

char *appendCsvNumber(char *first, char *last, double value)
{
    if (value == 0)
        value = 0.0;
    return std::to_chars(first, last, value, std::chars_format::general, kCsvSignificantDigits).ptr;
}
} // namespace

std::string csvNumber(double value)
{
    char buffer[32]; // sign, 15 digits, point and exponent: at most 22 characters
    return std::string(buffer, appendCsvNumber(buffer, buffer + sizeof buffer, value));
}

void appendCsvRow(std::string &out, const DataRecord &r)
{
    char value[32];
    appendInt(out, r.number);
    out += ",\"";
    out += r.function;
    out += "\",";
    // An overload keeps the number at the edge of its range, which a
    // spreadsheet could not tell from a measurement: it is written as shown.
    if (isOverloadText(r.data))
        out += kOverloadText;
    else
        out.append(value, appendCsvNumber(value, value + sizeof value, r.value));
    out += ",\"";
    out += r.unit;
    out += "\",\"";
    out += r.time;
    out += "\"\r\n";
}

std::string csvExportContent(const ReadingLog &log)
{
    const std::int32_t count = log.recordCount();
    std::string out;
    out.reserve(static_cast<std::size_t>(count) * kBytesPerRecordGuess + 64);
    if (log.holdsSimulated())
        out += kSimulatedMarkLine;
    out += kCsvHeaderLine;
    for (std::int32_t i = 1; i <= count; ++i)
        appendCsvRow(out, log.record(i));
    return out;
}

#ifndef _WIN32
// The Windows versions of these are in file_replace_windows.cpp.
fs::path pathFromUtf8(std::string_view utf8)
{
    return fs::path(utf8);
}

std::string toSystemCodePage(std::string_view utf8)
{
    return std::string(utf8);
}

WriteResult writeFileReplacing(const fs::path &path, std::string_view bytes)
{
    ReplacingFile file;
    WriteResult result = file.open(path);
    if (result)
        result = file.write(bytes);
    if (result)
        result = file.commit();
    return result;
}
#endif

WriteResult writeTextReport(const ReadingLog &log, const fs::path &path, std::string_view title,
                            const StampClock &clock)
{
    return writeFileReplacing(path, toSystemCodePage(textReportContent(log, title, clock.now())));
}

WriteResult writeCsvExport(const ReadingLog &log, const fs::path &path)
{
    return writeFileReplacing(path, toSystemCodePage(csvExportContent(log)));
}

} // namespace ampertrace
