#include "app/program_journal.h"

#include "datalog/recording_pipeline.h"
#include "datalog/user_prompts.h"
#include "journal/journal_writer.h"

#include <QDateTime>
#include <QLocale>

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

std::string restoreQuestionText(const SessionSummary &session)
{
    const QString readings = session.readings == 1
                                 ? QStringLiteral("1 reading")
                                 : QStringLiteral("%1 readings").arg(session.readings);
    const std::int64_t last = session.lastUtcMs > 0 ? session.lastUtcMs : session.startedMs;
    return QStringLiteral("Ampertrace was not closed properly.\n\n"
                          "%1 taken from %2 to %3 (on %4) are kept in the journal. "
                          "Restore them into the log and go on recording after them?")
        .arg(readings, localText(session.startedMs), localText(last),
             QString::fromStdString(session.info.port.empty() ? std::string("no port")
                                                              : session.info.port))
        .toStdString();
}

void offerRestore(JournalWriter &journal, RecordingPipeline &pipeline, UserPrompts &prompts)
{
    for (const SessionSummary &session : journal.unfinishedSessions()) {
        // Nothing to give back: closed as seen without asking.
        if (session.readings < 1 || session.readings > ReadingLog::kCapacity) {
            journal.markSeen(session.id);
            continue;
        }
        if (!prompts.askChoice(kMessageTitle, restoreQuestionText(session), kRestoreButton,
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
        pipeline.restoreLog(restored);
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
