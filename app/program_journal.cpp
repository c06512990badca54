#include "app/program_journal.h"

#include "datalog/recording_pipeline.h"
#include "datalog/user_prompts.h"
#include "journal/journal_writer.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ampertrace
{

namespace
{

QString localText(std::int64_t utcMs)
{
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(utcMs), QLocale::ShortFormat);
}

} // namespace

std::string restoreQuestionText(const SessionSummary &session, int moreWaiting)
{
    const QString readings = session.readings == 1
                                 ? QStringLiteral("1 reading")
                                 : QStringLiteral("%1 readings").arg(session.readings);
    const std::int64_t last = session.lastUtcMs > 0 ? session.lastUtcMs : session.startedMs;
    // The port on a line of its own: a box wraps long lines, and a path must
    // not be cut at one of its slashes.
    QString text =
        QStringLiteral("Ampertrace was not closed properly.\n\n%1%2 taken from %3 to %4%5are "
                       "kept in the journal. Restore them into the log and go on recording "
                       "after them?")
            .arg(readings,
                 session.info.simulated ? QStringLiteral(" (SIMULATED, from the virtual meter)")
                                        : QString(),
                 localText(session.startedMs), localText(last),
                 session.info.port.empty() ? QStringLiteral(" ")
                                           : QStringLiteral(" on the port\n%1\n")
                                                 .arg(QString::fromStdString(session.info.port)));
    if (moreWaiting == 1)
        text += QStringLiteral("\n\n1 more session that was not closed properly waits in the "
                               "journal; the next start offers it.");
    else if (moreWaiting > 1)
        text += QStringLiteral("\n\n%1 more sessions that were not closed properly wait in the "
                               "journal; the next starts offer them one at a time.")
                    .arg(moreWaiting);
    return text.toStdString();
}

void offerRestore(JournalWriter &journal, RecordingPipeline &pipeline, UserPrompts &prompts)
{
    const std::vector<SessionSummary> unfinished = journal.unfinishedSessions();
    const auto restorable = [](const SessionSummary &s) {
        return s.readings >= 1 && s.readings <= ReadingLog::kCapacity;
    };
    for (auto it = unfinished.begin(); it != unfinished.end(); ++it) {
        const SessionSummary &session = *it;
        // Nothing to give back: closed as seen without asking.
        if (!restorable(session)) {
            journal.markSeen(session.id);
            continue;
        }
        const auto more = static_cast<int>(std::count_if(it + 1, unfinished.end(), restorable));
        if (!prompts.askChoice(kMessageTitle, restoreQuestionText(session, more), kRestoreButton,
                               kNotNowButton)) {
            journal.markSeen(session.id);
            return;
        }
        std::vector<RestoredRecord> restored;
        restored.reserve(static_cast<std::size_t>(session.readings));
        const bool loaded = journal.loadRecords(session.id, [&restored](JournalRecord &&r) {
            restored.push_back({DataRecord{r.number, r.value, std::move(r.function),
                                           std::move(r.time), std::move(r.unit), std::move(r.data)},
                                std::move(r.gridFunction), std::move(r.gridUnit)});
        });
        if (!loaded)
            return; // left as it is, offered again next time
        pipeline.restoreLog(restored, session.info.simulated);
        journal.adopt(session.id);
        restored = {};
#ifdef __GLIBC__
        // The copies made on the way are gone: hand their memory back.
        malloc_trim(0);
#endif
        return; // one session a start: an older one is offered next time
    }
}

} // namespace ampertrace
