#include "log/log_writers.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace ampertrace
{

namespace
{

#ifndef _WIN32
std::string errnoText(int error)
{
    return std::generic_category().message(error);
}
#endif

// Room for "NO." through "TIME" in a typical record plus column padding.
constexpr std::size_t kBytesPerRecordGuess = 80;

void appendInt(std::string &out, std::int32_t value)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

#ifndef _WIN32
// One open temporary file next to the target; removed again unless released.
class TempFile
{
public:
    ~TempFile()
    {
        if (m_file)
            std::fclose(m_file);
        if (!m_path.empty()) {
            std::error_code ignored;
            fs::remove(m_path, ignored);
        }
    }

    // Creates a new hidden file with a name nobody else uses in `folder`. The
    // name has a fixed short length, so a target name near the system's limit
    // still gets a temporary file.
    bool create(const fs::path &folder, int &error)
    {
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const fs::path candidate =
                folder / (".ampertrace-" + std::to_string(random() % 1000000000) + ".tmp");
            errno = 0;
            // "x": fail rather than reuse a file that already exists.
            if (std::FILE *file = std::fopen(candidate.c_str(), "wbx")) {
                m_file = file;
                m_path = candidate;
                return true;
            }
            error = errno;
            if (error != EEXIST)
                return false;
        }
        return false;
    }

    std::FILE *file() const { return m_file; }
    const fs::path &path() const { return m_path; }

    // Closes the file; false (with the reason) when buffered data could not be written.
    bool close(int &error)
    {
        errno = 0;
        const int result = std::fclose(m_file);
        m_file = nullptr;
        error = errno;
        return result == 0;
    }

    void release() { m_path.clear(); }

private:
    std::FILE *m_file = nullptr;
    fs::path m_path;
};
#endif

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
    const std::string shown = path.string();
    if (path.empty() || !path.has_filename())
        return WriteResult::failure("cannot write \"" + shown + "\": not a file name");

    std::error_code ec;
    fs::path target = path;
    // Renaming over a symbolic link would replace the link itself; write where it points.
    if (fs::is_symlink(path, ec)) {
        fs::path resolved = fs::weakly_canonical(path, ec);
        if (!ec)
            target = resolved;
    }

    const fs::file_status existing = fs::status(target, ec);
    const bool exists = fs::exists(existing);
    if (exists) {
        if (fs::is_directory(existing))
            return WriteResult::failure("cannot write \"" + shown + "\": it is a folder");
        // A device or pipe would be replaced by a plain file, not written to.
        if (!fs::is_regular_file(existing))
            return WriteResult::failure("cannot write \"" + shown + "\": not a regular file");
        // Replacing by rename would bypass a file's own write protection; refuse
        // exactly when a direct write would fail. "r+" opens for writing without
        // changing anything.
        errno = 0;
        std::FILE *probe = std::fopen(target.c_str(), "r+b");
        if (!probe)
            return WriteResult::failure("cannot write \"" + shown + "\": " + errnoText(errno));
        std::fclose(probe);
    }

    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";

    TempFile temp;
    int error = 0;
    if (!temp.create(folder, error))
        return WriteResult::failure("cannot write \"" + shown + "\": " + errnoText(error));

    std::setvbuf(temp.file(), nullptr, _IONBF, 0); // one write straight from our buffer
    errno = 0;
    const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), temp.file());
    if (written != bytes.size()) {
        error = errno;
        return WriteResult::failure("cannot write \"" + shown + "\": " + errnoText(error));
    }
    if (!temp.close(error))
        return WriteResult::failure("cannot write \"" + shown + "\": " + errnoText(error));

    if (exists)
        fs::permissions(temp.path(), existing.permissions(), ec); // best effort

    fs::rename(temp.path(), target, ec);
    if (ec)
        return WriteResult::failure("cannot write \"" + shown + "\": " + ec.message());
    temp.release();
    return WriteResult::success();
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
