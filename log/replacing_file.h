// A file written in pieces, of any length, that takes the place of its
// target only once it is whole: the pieces go to a hidden temporary file in
// the same folder, renamed over the target at the end. Writing the journal's
// long sessions this way keeps the memory constant.
#pragma once

#include "log/log_writers.h"

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace ampertrace
{

#ifndef _WIN32
class ReplacingFile
{
public:
    ReplacingFile() = default;
    // Removes the temporary file unless it was committed.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Checks `path` as writeFileReplacing does (a folder, a device or a file
    // that may not be written is refused) and opens the temporary file.
    WriteResult open(const std::filesystem::path &path);
    WriteResult write(std::string_view bytes);
    // Closes the temporary file and renames it over the target.
    WriteResult commit();

private:
    WriteResult failure(int error);
    WriteResult failure(const std::string &reason);

    std::string m_shown;
    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    std::FILE *m_file = nullptr;
    bool m_existed = false;
    std::filesystem::perms m_permissions = std::filesystem::perms::none;
};
#endif

} // namespace ampertrace
