#include "log/replacing_file.h"

#ifndef _WIN32

#include <cerrno>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace ampertrace
{

namespace
{

std::string errnoText(int error)
{
    return std::generic_category().message(error);
}

// Creates a new hidden file with a name nobody else uses in `folder`. The
// name has a fixed short length, so a target name near the system's limit
// still gets a temporary file.
std::FILE *createTemporary(const fs::path &folder, fs::path &path, int &error)
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            folder / (".ampertrace-" + std::to_string(random() % 1000000000) + ".tmp");
        errno = 0;
        // "x": fail rather than reuse a file that already exists.
        if (std::FILE *file = std::fopen(candidate.c_str(), "wbx")) {
            path = candidate;
            return file;
        }
        error = errno;
        if (error != EEXIST)
            return nullptr;
    }
    return nullptr;
}

} // namespace

ReplacingFile::~ReplacingFile()
{
    if (m_file)
        std::fclose(m_file);
    if (!m_temporary.empty()) {
        std::error_code ignored;
        fs::remove(m_temporary, ignored);
    }
}

WriteResult ReplacingFile::failure(int error)
{
    return failure(errnoText(error));
}

WriteResult ReplacingFile::failure(const std::string &reason)
{
    return WriteResult::failure("cannot write \"" + m_shown + "\": " + reason);
}

WriteResult ReplacingFile::open(const fs::path &path)
{
    m_shown = path.string();
    if (path.empty() || !path.has_filename())
        return failure("not a file name");

    std::error_code ec;
    m_target = path;
    // Renaming over a symbolic link would replace the link itself; write where it points.
    if (fs::is_symlink(path, ec)) {
        fs::path resolved = fs::weakly_canonical(path, ec);
        if (!ec)
            m_target = resolved;
    }

    const fs::file_status existing = fs::status(m_target, ec);
    m_existed = fs::exists(existing);
    if (m_existed) {
        if (fs::is_directory(existing))
            return failure("it is a folder");
        // A device or pipe would be replaced by a plain file, not written to.
        if (!fs::is_regular_file(existing))
            return failure("not a regular file");
        // Replacing by rename would bypass a file's own write protection; refuse
        // exactly when a direct write would fail. "r+" opens for writing without
        // changing anything.
        errno = 0;
        std::FILE *probe = std::fopen(m_target.c_str(), "r+b");
        if (!probe)
            return failure(errno);
        std::fclose(probe);
        m_permissions = existing.permissions();
    }

    fs::path folder = m_target.parent_path();
    if (folder.empty())
        folder = ".";
    int error = 0;
    m_file = createTemporary(folder, m_temporary, error);
    if (!m_file)
        return failure(error);
    return WriteResult::success();
}

WriteResult ReplacingFile::write(std::string_view bytes)
{
    if (!m_file)
        return failure("the file is not open");
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
        return failure(errno);
    return WriteResult::success();
}

WriteResult ReplacingFile::commit()
{
    if (!m_file)
        return failure("the file is not open");
    errno = 0;
    const int closed = std::fclose(m_file);
    m_file = nullptr;
    if (closed != 0)
        return failure(errno); // buffered data could not be written
    std::error_code ec;
    if (m_existed)
        fs::permissions(m_temporary, m_permissions, ec); // best effort
    fs::rename(m_temporary, m_target, ec);
    if (ec)
        return failure(ec.message());
    m_temporary.clear();
    return WriteResult::success();
}

} // namespace ampertrace

#endif
