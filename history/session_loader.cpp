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

// Reads the readings numbered `first` to `last` into `part`, past stretches
// that cannot be read (noted in `gaps`, each with its end).
JournalStatus readPart(const std::filesystem::path &path, std::int64_t id, std::int64_t first,
                       std::int64_t last, SessionData &part, LoadProgress *progress,
                       std::vector<RecordGap> &gaps)
{
    SessionReader reader;
    if (JournalStatus opened = reader.open(path); !opened)
        return opened;
    std::int64_t counted = 0;
    bool cancelled = false;
    std::vector<RecordGap> found;
    JournalStatus read = reader.salvageRowsBetween(
        id, first, last,
        [&](const SessionRow &row) {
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
        },
        found);
    if (progress)
        progress->read += counted;
    // A stretch to the end of a part ends where the part does.
    for (RecordGap &gap : found) {
        if (!gap.next && last != std::numeric_limits<std::int64_t>::max())
            gap.next = last + 1;
        gaps.push_back(gap);
    }
    if (read && cancelled)
        return {JournalFault::Other, "cancelled"};
    return read;
}

// Stretches that meet (the end of the first half and the start of the
// second) are one.
std::vector<RecordGap> joined(const std::vector<RecordGap> &gaps)
{
    std::vector<RecordGap> out;
    for (const RecordGap &gap : gaps) {
        if (!out.empty() && out.back().next && gap.after < *out.back().next)
            out.back().next = gap.next;
        else
            out.push_back(gap);
    }
    return out;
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
    // Of a damaged journal, what can be read: the events may be lost, and
    // the ends of the readings unknown (then read in one go, to the end).
    const auto damaged = [&load](const JournalStatus &status) {
        if (load.missingReason.empty())
            load.missingReason = status.text;
    };
    if (const JournalStatus listed = reader.events(id, events); !listed) {
        if (listed.fault != JournalFault::Unreadable) {
            load.failure = SessionLoad::Failure::NoJournal;
            load.text = "cannot read the journal " + path.string() + ": " + listed.text;
            return load;
        }
        events.clear();
        load.eventsMissing = true;
        damaged(listed);
    }
    if (const JournalStatus ranged = reader.numberRange(id, first, last); !ranged) {
        if (ranged.fault != JournalFault::Unreadable) {
            load.failure = SessionLoad::Failure::NoJournal;
            load.text = "cannot read the journal " + path.string() + ": " + ranged.text;
            return load;
        }
        first = 0;
        last = 0;
    }
    reader.close();
    data->summary = *summary;
    data->setEvents(events);
    const std::int64_t expected = last >= first && last > 0 ? last - first + 1 : 0;
    if (progress)
        progress->expected = expected;

    std::vector<RecordGap> gaps;
    if (expected >= splitAt) {
        // Two halves at once: the later one on a second thread.
        const std::int64_t middle = first + expected / 2;
        SessionData later;
        later.setEvents(events);
        later.expect(static_cast<std::size_t>(last - middle + 1));
        // Room for both halves: the later one is appended without moving the first.
        data->expect(static_cast<std::size_t>(expected));
        std::vector<RecordGap> laterGaps;
        auto second = std::async(std::launch::async, [&] {
            return readPart(path, id, middle, last, later, progress, laterGaps);
        });
        const JournalStatus one = readPart(path, id, first, middle - 1, *data, progress, gaps);
        const JournalStatus two = second.get();
        gaps.insert(gaps.end(), laterGaps.begin(), laterGaps.end());
        // A failure that is not damage stops the load; damage only left a stretch out.
        read = JournalStatus::ok();
        for (const JournalStatus *part : {&one, &two})
            if (!*part && (read || part->fault != JournalFault::Unreadable))
                read = *part;
        data->appendPart(std::move(later));
    } else {
        data->expect(static_cast<std::size_t>(expected));
        // Readings numbered past `last` may have come meanwhile: all of them.
        read = readPart(path, id, first, std::numeric_limits<std::int64_t>::max(), *data, progress,
                        gaps);
    }
    if (progress && progress->cancel) {
        load.failure = SessionLoad::Failure::Cancelled;
        load.text = "cancelled";
        return load;
    }
    if (!read && read.fault != JournalFault::Unreadable) {
        load.failure = SessionLoad::Failure::Unreadable;
        load.text =
            "cannot read session " + std::to_string(id) + " of " + path.string() + ": " + read.text;
        return load;
    }
    if (!read)
        damaged(read);
    load.missing = joined(gaps);
    data->shrinkToFit();
    data->updateLevels();
    data->summary.readings = data->readingCount();
    data->summary.lastUtcMs = data->lastMs();
    load.data = std::move(data);
    return load;
}

std::vector<std::string> missingTexts(std::int64_t id, const SessionLoad &load)
{
    std::vector<std::string> texts;
    const std::string session = " of session " + std::to_string(id);
    for (const RecordGap &gap : load.missing)
        texts.push_back("readings" + session + " after " + std::to_string(gap.after) +
                        (gap.next ? " and before " + std::to_string(*gap.next) : std::string()));
    if (load.eventsMissing)
        texts.push_back("the events" + session);
    return texts;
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
