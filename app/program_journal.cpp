#include "app/program_journal.h"

#include "app/start_up.h"
#include "datalog/recording_pipeline.h"
#include "datalog/user_prompts.h"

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

std::string pathText(const std::filesystem::path &path)
{
    return path.string();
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

ProgramJournal::ProgramJournal(std::filesystem::path path, int keepDays,
                               RecordingPipeline &pipeline, UserPrompts &prompts,
                               StartUpLink &startUp, std::function<SessionInfo()> sessionInfo,
                               QObject *parent)
    : QObject(parent), m_path(std::move(path)), m_keepDays(keepDays), m_pipeline(pipeline),
      m_prompts(prompts), m_startUp(startUp),
      m_writer(std::make_unique<JournalWriter>(m_path, std::move(sessionInfo)))
{
    setRecordCommitted({});
    m_retry.setInterval(static_cast<int>(JournalWriter::kRetryMs));
    connect(&m_retry, &QTimer::timeout, this, [this] { m_writer->retry(); });
    m_pipeline.addRecordListener(m_writer.get());
}

void ProgramJournal::setRecordCommitted(
    std::function<void(std::int64_t session, std::int64_t number)> told)
{
    m_writer->setEvents({[this](const JournalStatus &status) { faulted(status); },
                         [this] { resumed(); }, std::move(told),
                         [this](const JournalMovedAside &moved) {
                             // Before the port opens the box may wait; later it must not.
                             if (m_started)
                                 m_prompts.tellWithoutWaiting(kMessageTitle,
                                                              movedAsideText(moved, true));
                             else
                                 m_prompts.showMessage(kMessageTitle, movedAsideText(moved, true));
                         }});
}

ProgramJournal::~ProgramJournal() = default;

void ProgramJournal::start()
{
    const JournalWriter::StartResult started = m_writer->start(m_keepDays);
    // What waits in memory (another program held the file a moment, or it
    // cannot be written) is tried again each second, also when no more
    // readings come to carry it.
    m_retry.start();
    if (started.status)
        offerRestore();
    m_started = true;
}

void ProgramJournal::offerRestore()
{
    const std::vector<SessionSummary> unfinished = m_writer->unfinishedSessions();
    const auto restorable = [](const SessionSummary &s) {
        return s.readings >= 1 && s.readings <= ReadingLog::kCapacity;
    };
    for (auto it = unfinished.begin(); it != unfinished.end(); ++it) {
        const SessionSummary &session = *it;
        // Nothing to give back: closed as seen without asking.
        if (!restorable(session)) {
            m_writer->markSeen(session.id);
            continue;
        }
        const auto more = static_cast<int>(std::count_if(it + 1, unfinished.end(), restorable));
        if (!m_prompts.askChoice(kMessageTitle, restoreQuestionText(session, more), kRestoreButton,
                                 kNotNowButton)) {
            m_writer->markSeen(session.id);
            return;
        }
        std::vector<RestoredRecord> restored;
        restored.reserve(static_cast<std::size_t>(session.readings));
        const bool loaded = m_writer->loadRecords(session.id, [&restored](JournalRecord &&r) {
            restored.push_back({DataRecord{r.number, r.value, std::move(r.function),
                                           std::move(r.time), std::move(r.unit), std::move(r.data)},
                                std::move(r.gridFunction), std::move(r.gridUnit)});
        });
        if (!loaded)
            return; // left as it is, offered again next time
        m_pipeline.restoreLog(restored, session.info.simulated);
        m_writer->adopt(session.id);
        restored = {};
#ifdef __GLIBC__
        // The copies made on the way are gone: hand their memory back.
        malloc_trim(0);
#endif
        return; // one session a start: an older one is offered next time
    }
}

void ProgramJournal::endCleanly()
{
    if (m_ended)
        return;
    m_ended = true;
    m_retry.stop();
    m_writer->endCleanly();
}

void ProgramJournal::faulted(const JournalStatus &status)
{
    m_startUp.setJournalNote(
        QStringLiteral("JOURNAL STOPPED"),
        QStringLiteral("The journal %1 cannot be written: %2. Readings are kept in memory.")
            .arg(QString::fromStdString(pathText(m_path)), QString::fromStdString(status.text)));
    m_prompts.tellWithoutWaiting(
        kMessageTitle, "The journal\n" + pathText(m_path) + "\ncannot be written: " + status.text +
                           ".\n\nRecording goes on in memory; the journal takes up "
                           "again by itself once it can be written.");
}

void ProgramJournal::resumed()
{
    m_startUp.setJournalNote({}, {});
}

} // namespace ampertrace
