// Reading a session from the journal into a SessionData: on the calling
// thread (the command-line tool), or on a thread of its own that reports
// its progress and hands the result over once (the window). A big session
// is read in two halves at once, on two connections.
#pragma once

#include "history/session_data.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace ampertrace
{

struct SessionLoad {
    enum class Failure {
        None,
        NoJournal,  // no file there, or not one that can be read
        NoSession,  // the journal holds no session of that id
        Unreadable, // reading it failed part way (a damaged file)
        Cancelled,
    };
    Failure failure = Failure::None;
    std::string text; // what went wrong, for the user
    std::shared_ptr<SessionData> data;
    // Of a damaged journal, what could not be read of the session: the
    // stretches of readings left out, the events if they could not be read,
    // and why (SQLite's words).
    std::vector<RecordGap> missing;
    bool eventsMissing = false;
    std::string missingReason;

    explicit operator bool() const { return failure == Failure::None; }
};

struct LoadProgress {
    std::atomic<std::int64_t> read{0};
    std::atomic<std::int64_t> expected{0};
    std::atomic<bool> cancel{false};
};

// Reads session `id` of the journal at `path` with its events and levels.
// Sessions of at least `splitAt` readings are read in two halves at once.
// Of a damaged journal every reading that can be read is read; what cannot
// is named in the load's `missing` (the load succeeds all the same).
SessionLoad loadSession(const std::filesystem::path &path, std::int64_t id,
                        LoadProgress *progress = nullptr, std::int64_t splitAt = 200000);

// What of session `id` could not be read, one sentence a stretch in lower
// case, without its reason: "readings of session 2 after 1200 and before
// 1351", "readings of session 2 after 1200" (to its end), "the events of
// session 2". None when it was read whole.
std::vector<std::string> missingTexts(std::int64_t id, const SessionLoad &load);

// Whether a session is being recorded now, by this program or another one
// (a recorder writing the same journal): not ended, and its lock is held.
bool isRecordingNow(const std::filesystem::path &journal, const SessionSummary &session);

class SessionLoader
{
public:
    using Done = std::function<void(SessionLoad)>;

    SessionLoader() = default;
    ~SessionLoader();
    SessionLoader(const SessionLoader &) = delete;
    SessionLoader &operator=(const SessionLoader &) = delete;

    // Reads on a thread of its own; `done` is called once, on that thread,
    // unless the load is cancelled first. A load still running is cancelled.
    void start(std::filesystem::path path, std::int64_t id, Done done);
    // Stops the load (waits for its thread); `done` is not called.
    void cancel();

    std::int64_t read() const { return m_progress ? m_progress->read.load() : 0; }
    std::int64_t expected() const { return m_progress ? m_progress->expected.load() : 0; }

private:
    std::shared_ptr<LoadProgress> m_progress;
    std::thread m_thread;
};

} // namespace ampertrace
