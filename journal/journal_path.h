// Where the journal lives unless the command line says otherwise.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace ampertrace
{

// Reads an environment variable; empty when it is unset.
using EnvironmentLookup = std::function<std::string(const char *name)>;

// $XDG_STATE_HOME/ampertrace/journal.db, else ~/.local/state/ampertrace/journal.db;
// on Windows %LOCALAPPDATA%\Ampertrace\journal.db. Empty when none of these
// variables gives a folder.
std::filesystem::path defaultJournalPath(const EnvironmentLookup &environment);
std::filesystem::path defaultJournalPath();

} // namespace ampertrace
