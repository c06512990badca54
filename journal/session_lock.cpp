#include "journal/session_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <system_error>
#include <utility>

namespace ampertrace
{

namespace
{

std::filesystem::path lockFile(const std::filesystem::path &journal, std::int64_t session)
{
    return SessionLock::folderOf(journal) / (std::to_string(session) + ".lock");
}

} // namespace

SessionLock::~SessionLock()
{
    release(false);
}

SessionLock::SessionLock(SessionLock &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_file(std::move(other.m_file))
{
}

SessionLock &SessionLock::operator=(SessionLock &&other) noexcept
{
    if (this != &other) {
        release(false);
        m_fd = std::exchange(other.m_fd, -1);
        m_file = std::move(other.m_file);
    }
    return *this;
}

std::filesystem::path SessionLock::folderOf(const std::filesystem::path &journal)
{
    std::filesystem::path folder = journal;
    folder += "-locks";
    return folder;
}

bool SessionLock::take(const std::filesystem::path &journal, std::int64_t session)
{
    release(false);
    std::error_code ignored;
    std::filesystem::create_directories(folderOf(journal), ignored);
    const std::filesystem::path file = lockFile(journal, session);
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_file = file;
    return true;
}

bool SessionLock::isFree(const std::filesystem::path &journal, std::int64_t session)
{
    const std::filesystem::path file = lockFile(journal, session);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true; // no file: nobody ever held it, or the holder ended it
    const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd); // drops the probe's own lock
    return free;
}

void SessionLock::release(bool removeFile)
{
    if (m_fd < 0)
        return;
    if (removeFile) {
        std::error_code ignored;
        std::filesystem::remove(m_file, ignored);
    }
    ::close(m_fd);
    m_fd = -1;
    m_file.clear();
}

} // namespace ampertrace
