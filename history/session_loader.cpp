#include "history/session_loader.h"

#include "journal/session_lock.h"
#include "journal/session_reader.h"

#include <future>
#include <limits>

namespace ampertrace
{

namespace
{

constexpr std::int64_t kProgressEvery = 8192;

// Reads the readings numbered `first` to `last` into `part`.
JournalStatus readPart(const std::filesystem::path &path, std::int64_t id, std::int64_t first,
                       std::int64_t last, SessionData &part, LoadProgress *progress)
{
    SessionReader reader;
    if (JournalStatus opened = reader.open(path); !opened)
        return opened;
    std::int64_t counted = 0;
    bool cancelled = false;
    JournalStatus read = reader.rowsBetween(id, first, last, [&](const SessionRow &row) {
        part.append(row);
        if (++counted == kProgressEvery) {
            counted = 0;
            if (progress) {
                progress->read += kProgressEvery;
                if (progress->cancel) {
                    cancelled = true;
                    return false;
                }
            }
        }
        return true;
    });
    if (progress)
        progress->read += counted;
    if (read && cancelled)
        return {JournalFault::Other, "cancelled"};
    return read;
}

} // namespace

SessionLoad loadSession(const std::filesystem::path &path, std::int64_t id, LoadProgress *progress,
                        std::int64_t splitAt)
{
    SessionLoad load;
    SessionReader reader;
    if (const JournalStatus opened = reader.open(path); !opened) {
        load.failure = SessionLoad::Failure::NoJournal;
        load.text = "cannot read the journal " + path.string() + ": " + opened.text;
        return load;
    }
    auto data = std::make_shared<SessionData>();
    std::optional<SessionSummary> summary;
    std::vector<JournalEvent> events;
    std::int64_t first = 0;
    std::int64_t last = 0;
    JournalStatus read = reader.sessionInfo(id, summary);
    if (read && summary)
        read = reader.events(id, events);
    if (read && summary)
        read = reader.numberRange(id, first, last);
    reader.close();
    if (!read) {
        load.failure = read.fault == JournalFault::Unreadable ? SessionLoad::Failure::Unreadable
                                                              : SessionLoad::Failure::NoJournal;
        load.text = "cannot read the journal " + path.string() + ": " + read.text;
        return load;
    }
    if (!summary) {
        load.failure = SessionLoad::Failure::NoSession;
        load.text = "no session " + std::to_string(id) + " in " + path.string();
        return load;
    }
    data->summary = *summary;
    data->setEvents(events);
    const std::int64_t expected = last >= first && last > 0 ? last - first + 1 : 0;
    if (progress)
        progress->expected = expected;

    if (expected >= splitAt) {
        // Two halves at once: the later one on a second thread.
        const std::int64_t middle = first + expected / 2;
        SessionData later;
        later.setEvents(events);
        later.expect(static_cast<std::size_t>(last - middle + 1));
        // Room for both halves: the later one is appended without moving the first.
        data->expect(static_cast<std::size_t>(expected));
        auto second = std::async(std::launch::async,
                                 [&] { return readPart(path, id, middle, last, later, progress); });
        const JournalStatus one = readPart(path, id, first, middle - 1, *data, progress);
        const JournalStatus two = second.get();
        read = one ? two : one;
        if (read)
            data->appendPart(std::move(later));
    } else {
        data->expect(static_cast<std::size_t>(expected));
        // Readings numbered past `last` may have come meanwhile: all of them.
        read = readPart(path, id, first, std::numeric_limits<std::int64_t>::max(), *data, progress);
    }
    if (progress && progress->cancel) {
        load.failure = SessionLoad::Failure::Cancelled;
        load.text = "cancelled";
        return load;
    }
    if (!read) {
        load.failure = SessionLoad::Failure::Unreadable;
        load.text =
            "cannot read session " + std::to_string(id) + " of " + path.string() + ": " + read.text;
        return load;
    }
    data->shrinkToFit();
    data->updateLevels();
    data->summary.readings = data->readingCount();
    data->summary.lastUtcMs = data->lastMs();
    load.data = std::move(data);
    return load;
}

bool isRecordingNow(const std::filesystem::path &journal, const SessionSummary &session)
{
    return session.end == SessionEnd::Open && !SessionLock::isFree(journal, session.id);
}

SessionLoader::~SessionLoader()
{
    cancel();
}

void SessionLoader::cancel()
{
    if (m_progress)
        m_progress->cancel = true;
    if (m_thread.joinable())
        m_thread.join();
    m_progress.reset();
}

void SessionLoader::start(std::filesystem::path path, std::int64_t id, Done done)
{
    cancel();
    m_progress = std::make_shared<LoadProgress>();
    m_thread =
        std::thread([progress = m_progress, path = std::move(path), id, done = std::move(done)] {
            SessionLoad load = loadSession(path, id, progress.get());
            if (!progress->cancel)
                done(std::move(load));
        });
}

} // namespace ampertrace
