// Which unfinished sessions belong to a running program: each running
// program or recorder holds a lock on a small file per session it records
// into. The operating system drops the lock when the process dies however it
// dies, so a session whose lock can be taken was left by a process that is
// gone.
#pragma once

#include <cstdint>
#include <filesystem>

namespace ampertrace
{

class SessionLock
{
public:
    SessionLock() = default;
    ~SessionLock();
    SessionLock(SessionLock &&other) noexcept;
    SessionLock &operator=(SessionLock &&other) noexcept;
    SessionLock(const SessionLock &) = delete;
    SessionLock &operator=(const SessionLock &) = delete;

    // The folder of a journal's lock files: beside the journal, named after it.
    static std::filesystem::path folderOf(const std::filesystem::path &journal);

    // Takes the lock of `session` without waiting; false when another process holds it.
    bool take(const std::filesystem::path &journal, std::int64_t session);
    // True when no process holds the lock of `session` now.
    static bool isFree(const std::filesystem::path &journal, std::int64_t session);
    // Lets the lock go; with `removeFile` its file goes too (the session has ended).
    void release(bool removeFile);

private:
    int m_fd = -1;
    std::filesystem::path m_file;
};

} // namespace ampertrace
