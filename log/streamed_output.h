// Where an export streamed in pieces goes: standard output as it comes, or a
// file that takes the place of its target only once whole. Memory stays the
// size of a piece however long the export.
#pragma once

#include "log/log_writers.h"
#include "log/replacing_file.h"

#include <filesystem>
#include <iosfwd>
#include <string>

namespace ampertrace
{

#ifndef _WIN32
class StreamedOutput
{
public:
    // A file at `path`, written in the system's code page; its target stays
    // as it was unless finish() succeeds.
    explicit StreamedOutput(const std::filesystem::path &path);
    // A stream (standard output), written as it comes.
    explicit StreamedOutput(std::ostream &out);

    // Writes `piece` and empties it; nothing after a failure.
    void write(std::string &piece);
    // The end: the stream flushed, or the file renamed over its target.
    WriteResult finish();
    bool ok() const { return static_cast<bool>(m_result); }
    const WriteResult &result() const { return m_result; }

private:
    std::ostream *m_out = nullptr;
    ReplacingFile m_file;
    WriteResult m_result = WriteResult::success();
};
#endif

} // namespace ampertrace
