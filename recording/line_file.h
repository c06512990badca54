// An output file of the recorder: whole lines appended as they come, each
// handed to the operating system at once; a line that cannot be written
// whole is taken back, so the file always ends with a whole line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ampertrace
{

class LineFile
{
public:
    LineFile() = default;
    ~LineFile();
    LineFile(const LineFile &) = delete;
    LineFile &operator=(const LineFile &) = delete;

    // Opens `path` for appending, creating it; "-" is standard output.
    bool open(const std::string &path, std::string &error);
    bool isOpen() const { return m_fd >= 0; }
    // Nothing in the file yet (a CSV file then starts with its header).
    bool isEmpty() const { return m_size == 0; }
    const std::string &path() const { return m_path; }
    int descriptor() const { return m_fd; }

    // Appends `line` (its line end included), all of it or nothing.
    bool write(std::string_view line, std::string &error);

private:
    int m_fd = -1;
    bool m_ownsFd = false;
    bool m_seekable = false;
    std::int64_t m_size = 0;
    std::string m_path;
};

} // namespace ampertrace
