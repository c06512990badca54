#include "app/program_journal.h"

#include "app/start_up.h"
#include "datalog/recording_pipeline.h"
#include "datalog/user_prompts.h"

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

std::string pathText(const std::filesystem::path &path)
{
    return path.string();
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
                         [this] { resumed(); }, std::move(told)});
}

ProgramJournal::~ProgramJournal() = default;

void ProgramJournal::start()
{
    const JournalWriter::StartResult started = m_writer->start(m_keepDays);
    // What waits in memory (another program held the file a moment, or it
    // cannot be written) is tried again each second, also when no more
    // readings come to carry it.
    m_retry.start();
    if (started.movedAside)
        m_prompts.showMessage(kMessageTitle, "The journal " + pathText(m_path) +
                                                 " could not be read; it was moved aside to " +
                                                 pathText(*started.movedAside) +
                                                 " and a new one started.");
    if (started.status)
        offerRestore();
}

void ProgramJournal::offerRestore()
{
    for (const SessionSummary &session : m_writer->unfinishedSessions()) {
        // Nothing to give back: closed as seen without asking.
        if (session.readings < 1 || session.readings > ReadingLog::kCapacity) {
            m_writer->markSeen(session.id);
            continue;
        }
        if (!m_prompts.askChoice(kMessageTitle, restoreQuestionText(session), kRestoreButton,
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
        m_pipeline.restoreLog(restored);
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
        kMessageTitle, "The journal " + pathText(m_path) + " cannot be written: " + status.text +
                           ".\n\nRecording goes on in memory; the journal takes up "
                           "again by itself once it can be written.");
}

void ProgramJournal::resumed()
{
    m_startUp.setJournalNote({}, {});
}

} // namespace ampertrace
