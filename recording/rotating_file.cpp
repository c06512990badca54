#include "recording/rotating_file.h"

#include <sys/stat.h>

#include <charconv>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace ampertrace
{

namespace
{

std::tm localTm(std::int64_t utcMs)
{
    const auto when = static_cast<std::time_t>(utcMs / 1000);
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}

std::string formatted(std::int64_t utcMs, const char *format)
{
    const std::tm local = localTm(utcMs);
    char text[64];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> fileIdOf(const std::string &path)
{
    struct stat file {
    };
    if (::stat(path.c_str(), &file) != 0)
        return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>(file.st_dev, file.st_ino);
}

// log.csv, 2: log-2.csv; before the extension of the file's own name.
std::string numbered(const std::string &path, int n)
{
    const std::string suffix = "-" + std::to_string(n);
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        return path + suffix;
    return path.substr(0, dot) + suffix + path.substr(dot);
}

std::string firstLineOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

std::optional<Rotation> parseRotation(const std::string &text)
{
    if (text == "daily")
        return Rotation{Rotation::Kind::Daily, 0};
    if (text == "hourly")
        return Rotation{Rotation::Kind::Hourly, 0};
    std::int64_t number = 0;
    const char *end = text.data() + text.size();
    const auto [rest, ec] = std::from_chars(text.data(), end, number);
    if (ec != std::errc() || number < 1)
        return std::nullopt;
    std::int64_t scale = 1;
    const std::string unit(rest, end);
    if (unit == "K" || unit == "k")
        scale = 1024;
    else if (unit == "M")
        scale = 1024 * 1024;
    else if (unit == "G")
        scale = 1024LL * 1024 * 1024;
    else if (!unit.empty())
        return std::nullopt;
    if (number > (std::int64_t{1} << 50) / scale)
        return std::nullopt;
    return Rotation{Rotation::Kind::Size, number * scale};
}

RotatingFile::RotatingFile(std::string path, Rotation rotation, std::string header,
                           std::function<std::int64_t()> nowMs)
    : m_path(std::move(path)), m_rotation(rotation), m_header(std::move(header)),
      m_nowMs(std::move(nowMs))
{
    if (m_path == "-")
        m_rotation = {}; // standard output is one stream
}

std::string RotatingFile::periodOf(std::int64_t utcMs) const
{
    switch (m_rotation.kind) {
    case Rotation::Kind::Daily:
        return formatted(utcMs, "%Y-%m-%d");
    case Rotation::Kind::Hourly:
        return formatted(utcMs, "%Y-%m-%dT%H");
    case Rotation::Kind::Size:
    case Rotation::Kind::None:
        break;
    }
    return {};
}

std::string RotatingFile::nameFor(std::int64_t utcMs) const
{
    if (m_rotation.kind == Rotation::Kind::None)
        return m_path;
    const std::string stamp = m_rotation.kind == Rotation::Kind::Size
                                  ? formatted(utcMs, "%Y-%m-%dT%H-%M-%S")
                                  : periodOf(utcMs);
    // Before the extension of the file's own name, not of a folder's.
    const std::size_t slash = m_path.find_last_of('/');
    const std::size_t dot = m_path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        return m_path + "-" + stamp;
    return m_path.substr(0, dot) + "-" + stamp + m_path.substr(dot);
}

std::string RotatingFile::writableName(const std::string &name) const
{
    if (name == "-")
        return name;
    bool otherKind = false;
    for (int n = 1;; ++n) {
        const std::string candidate = n == 1 ? name : numbered(name, n);
        std::error_code error;
        const auto size = std::filesystem::file_size(candidate, error);
        const auto id = fileIdOf(candidate);
        bool usable = error || size == 0 || (id && m_ours.count(*id)); // new, empty, or ours
        if (!usable) {
            const bool sameKind =
                !m_rules.holdsSimulated ||
                m_rules.holdsSimulated(firstLineOf(candidate)) == m_rules.simulated;
            usable = m_rules.append && sameKind;
            if (n == 1)
                otherKind = !sameKind;
        }
        if (!usable)
            continue;
        if (n > 1 && m_rules.tell)
            m_rules.tell(
                name + " holds " +
                (otherKind ? (m_rules.simulated ? "real" : "simulated") : "another run's") +
                " readings; this run writes to " + candidate + " beside it");
        return candidate;
    }
}

bool RotatingFile::openAt(std::int64_t utcMs, std::string &error)
{
    auto file = std::make_unique<LineFile>();
    std::string name = nameFor(utcMs);
    // A size rotation within the same second gets a number of its own.
    for (int n = 2; m_rotation.kind == Rotation::Kind::Size && name == m_currentPath; ++n)
        name = nameFor(utcMs) + "." + std::to_string(n);
    name = writableName(name);
    if (!file->open(name, error)) {
        error = name + ": " + error;
        return false;
    }
    if (const auto id = fileIdOf(name))
        m_ours.insert(*id);
    m_file = std::move(file);
    m_currentPath = name;
    m_period = periodOf(utcMs);
    m_written = 0;
    if (m_file->isEmpty() && !m_header.empty())
        if (!m_file->write(m_header, error)) {
            error = name + ": " + error;
            return false;
        }
    return true;
}

bool RotatingFile::open(std::string &error)
{
    return openAt(m_nowMs(), error);
}

bool RotatingFile::reopen(std::string &error)
{
    m_currentPath.clear();
    return openAt(m_nowMs(), error);
}

bool RotatingFile::isStillAtItsPath() const
{
    if (isStandardOutput() || !m_file)
        return true;
    struct stat open {
    };
    if (::fstat(m_file->descriptor(), &open) != 0)
        return true;
    return fileIdOf(m_currentPath) ==
           std::pair<std::uint64_t, std::uint64_t>(open.st_dev, open.st_ino);
}

bool RotatingFile::followPath(std::string &error)
{
    if (isStillAtItsPath())
        return true;
    const std::string was = m_currentPath;
    const bool replaced = fileIdOf(was).has_value();
    const std::filesystem::path folder = std::filesystem::path(was).parent_path();
    std::error_code missing;
    if (!folder.empty() && !std::filesystem::is_directory(folder, missing)) {
        error = was + ": its folder " + folder.string() + " is gone";
        return false;
    }
    if (!reopen(error))
        return false;
    if (m_rules.tell)
        m_rules.tell(was + (replaced ? " was replaced" : " was removed") +
                     (m_currentPath == was ? "; started again" : "; going on in " + m_currentPath));
    return true;
}

bool RotatingFile::write(std::string_view line, std::string &error)
{
    const std::int64_t now = m_nowMs();
    const bool due =
        (m_rotation.kind == Rotation::Kind::Daily || m_rotation.kind == Rotation::Kind::Hourly)
            ? periodOf(now) != m_period
            : m_rotation.kind == Rotation::Kind::Size && m_written > 0 &&
                  m_written + static_cast<std::int64_t>(line.size()) > m_rotation.bytes;
    if (due && !openAt(now, error))
        return false;
    if (!m_file->write(line, error)) {
        error = m_currentPath + ": " + error;
        return false;
    }
    m_written += static_cast<std::int64_t>(line.size());
    return true;
}

} // namespace ampertrace
