#include "recording/line_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ampertrace
{

LineFile::~LineFile()
{
    if (m_ownsFd && m_fd >= 0) {
        if (m_seekable)
            ::fdatasync(m_fd); // a file left behind (rotated, or at the end) is on the disk
        ::close(m_fd);
    }
}

bool LineFile::open(const std::string &path, std::string &error)
{
    m_path = path;
    if (path == "-") {
        m_fd = STDOUT_FILENO;
        m_ownsFd = false;
    } else {
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (m_fd < 0) {
            error = std::strerror(errno);
            return false;
        }
        m_ownsFd = true;
    }
    struct stat info {
    };
    if (::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode)) {
        m_seekable = true;
        m_size = info.st_size;
    }
    return true;
}

bool LineFile::write(std::string_view line, std::string &error)
{
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(m_fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? std::strerror(errno) : "nothing could be written";
            // Take back what part of the line got in, so the file ends whole.
            if (m_seekable && done > 0 && ::ftruncate(m_fd, m_size) != 0)
                error += " (and the part written could not be taken back)";
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    m_size += static_cast<std::int64_t>(line.size());
    return true;
}

} // namespace ampertrace
