#include "journal/journal_path.h"

#include <cstdlib>

namespace ampertrace
{

std::filesystem::path defaultJournalPath(const EnvironmentLookup &environment)
{
#ifdef _WIN32
    const std::string local = environment("LOCALAPPDATA");
    if (local.empty())
        return {};
    return std::filesystem::path(local) / "Ampertrace" / "journal.db";
#else
    // Relative values are to be ignored, as the base-directory rules say.
    const std::string state = environment("XDG_STATE_HOME");
    if (!state.empty() && state.front() == '/')
        return std::filesystem::path(state) / "ampertrace" / "journal.db";
    const std::string home = environment("HOME");
    if (home.empty())
        return {};
    return std::filesystem::path(home) / ".local" / "state" / "ampertrace" / "journal.db";
#endif
}

std::filesystem::path defaultJournalPath()
{
    return defaultJournalPath([](const char *name) {
        const char *value = std::getenv(name);
        return std::string(value ? value : "");
    });
}

std::string journalFileProblem(const std::filesystem::path &path)
{
    std::error_code error;
    if (!path.empty() && std::filesystem::is_regular_file(path, error))
        return {};
    if (!path.empty() && std::filesystem::is_directory(path, error))
        return path.string() + " is a folder; give the journal's file, such as " +
               (path / "journal.db").string();
    return "no journal at " + path.string();
}

} // namespace ampertrace
