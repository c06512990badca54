// An output of the recorder that may start a new file now and then: each
// day, each hour, or once it has reached a size. The files are named after
// the one asked for, with the date (and time) they start added before the
// extension: log.csv becomes log-2026-12-13.csv. A new file gets the header
// again. Without rotation the file is the one asked for. A file another run
// wrote is left alone: the lines go to a new file beside it (log-2.csv).
#pragma once

#include "recording/line_file.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace ampertrace
{

struct Rotation {
    enum class Kind { None, Daily, Hourly, Size } kind = Kind::None;
    std::int64_t bytes = 0; // for Size
};

// "daily", "hourly", or a size such as 100M, 512K, 1G or a number of bytes.
std::optional<Rotation> parseRotation(const std::string &text);

// How files found already written by another run are treated.
struct OutputRules {
    // Append to such a file, if it holds readings of the same kind; without
    // it the lines go to a new file beside it.
    bool append = false;
    bool simulated = false; // this run's readings are the virtual meter's
    // Whether a file whose first line is this holds simulated readings; none:
    // files do not tell.
    std::function<bool(std::string_view firstLine)> holdsSimulated;
    // Told when the lines go elsewhere than asked, or to a file opened again.
    std::function<void(const std::string &)> tell;
};

class RotatingFile
{
public:
    // `header` starts every file that is new or empty; `nowMs` tells the
    // time (UTC milliseconds; the names use local time).
    RotatingFile(std::string path, Rotation rotation, std::string header,
                 std::function<std::int64_t()> nowMs);

    void setRules(OutputRules rules) { m_rules = std::move(rules); }

    bool open(std::string &error);
    // Appends a whole line, starting the next file first when it is time.
    bool write(std::string_view line, std::string &error);
    // Closes and opens the file again under its name (after a log rotator moved it).
    bool reopen(std::string &error);
    // Whether the path of the open file still names it (standard output always does).
    bool isStillAtItsPath() const;
    // For a file removed or replaced: starts it again at its path, with its
    // header, and tells so. Fails with `error` when it cannot (its folder is gone).
    bool followPath(std::string &error);

    const std::string &currentPath() const { return m_currentPath; }
    int descriptor() const { return m_file ? m_file->descriptor() : -1; }
    bool isStandardOutput() const { return m_path == "-"; }

private:
    std::string nameFor(std::int64_t utcMs) const;
    std::string periodOf(std::int64_t utcMs) const;
    bool openAt(std::int64_t utcMs, std::string &error);
    // `name`, or the first name beside it that this run may write to.
    std::string writableName(const std::string &name) const;

    std::string m_path;
    Rotation m_rotation;
    std::string m_header;
    std::function<std::int64_t()> m_nowMs;
    OutputRules m_rules;
    std::set<std::pair<std::uint64_t, std::uint64_t>> m_ours; // files this run wrote: device, inode
    std::unique_ptr<LineFile> m_file;
    std::string m_currentPath;
    std::string m_period;
    std::int64_t m_written = 0;
};

} // namespace ampertrace
