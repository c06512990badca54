// The recorder's output files as followers of the recording: one JSON object
// a line (--jsonl) and rows as the data window's CSV export writes them
// (--csv), each started anew when its rotation asks, each line handed to the
// operating system at once and made durable within a second.
#pragma once

#include "log/record_listener.h"
#include "log/sync_rounds.h"
#include "recording/rotating_file.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ampertrace
{

class RecordFiles : public RecordListener
{
public:
    struct Config {
        std::string jsonlPath; // empty: none; "-": standard output
        std::string csvPath;
        Rotation rotation;
        bool simulated = false; // the readings come from a virtual meter: every file says so
        // Append to a file another run wrote when it holds readings of the
        // same kind; otherwise the lines go to a new file beside it.
        bool append = false;
    };
    // The journal's session of the records, for the JSON lines (none without a journal).
    using SessionOf = std::function<std::optional<std::int64_t>()>;
    // A line could not be written: why, naming the file.
    using Failed = std::function<void(const std::string &why)>;
    // What the files did besides writing (a file of another run left alone,
    // a removed file made again): one sentence, naming the files.
    using Said = std::function<void(const std::string &what)>;

    RecordFiles(Config config, SessionOf session, Failed failed);
    // The last lines are made durable as the files close.
    ~RecordFiles() override;

    // Opens (creates) the files; false with the reason, naming the file.
    bool open(std::string &error);
    // Opens them again under their names (after a log rotator moved them).
    bool reopen(std::string &error);
    // Each file whose path no longer names it (removed or replaced) is made
    // again at its path, with its header; false with the reason when that
    // cannot be done (its folder is gone).
    bool followPaths(std::string &error);
    void setSaid(Said said) { m_said = std::move(said); }

    void recordStored(const StoredRecord &stored) override;
    void logCleared(LogClearCause) override {}

private:
    void write(RotatingFile &file, const std::string &line);
    // The files' descriptors go to the syncing thread again (a new file was opened).
    void updateSynced();
    bool syncFiles();

    Config m_config;
    SessionOf m_session;
    Failed m_failed;
    Said m_said;
    std::unique_ptr<RotatingFile> m_jsonl;
    std::unique_ptr<RotatingFile> m_csv;
    bool m_failing = false;
    std::mutex m_syncedMutex; // the descriptors below, shared with the syncing thread
    std::vector<int> m_synced;
    std::unique_ptr<SyncRounds> m_sync; // last: it stops before what it syncs goes
};

} // namespace ampertrace
