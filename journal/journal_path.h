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

// Why `path` cannot be a journal to read: "no journal at PATH", or for a
// folder "PATH is a folder; give the journal's file, such as
// PATH/journal.db". Empty when a file is there. A reader never makes one.
std::string journalFileProblem(const std::filesystem::path &path);

} // namespace ampertrace
