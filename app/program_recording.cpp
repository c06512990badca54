#include "app/program_recording.h"

#include "app/program_journal.h"
#include "app/strip_note.h"
#include "datalog/recording_pipeline.h"
#include "datalog/user_prompts.h"
#include "link/link_controller.h"

#include <cstdio>

namespace ampertrace
{

namespace
{

// The service's sentence as a box says it: capital first, full stop last,
// and each path it names on a line of its own, which the box never breaks at
// a slash as it wraps a long line.
std::string boxSentence(const RecordingNotice &notice)
{
    std::string sentence = notice.text;
    for (const std::string &path : notice.paths) {
        const std::string named = ' ' + path;
        const std::size_t at = path.empty() ? std::string::npos : sentence.find(named);
        if (at == std::string::npos)
            continue;
        std::size_t after = at + named.size();
        if (after < sentence.size() && sentence[after] == ' ')
            ++after;
        sentence = sentence.substr(0, at) + '\n' + path + '\n' + sentence.substr(after);
    }
    if (!sentence.empty() && sentence.front() >= 'a' && sentence.front() <= 'z')
        sentence.front() = static_cast<char>(sentence.front() - 'a' + 'A');
    if (!sentence.empty() && sentence.back() == '\n')
        sentence.pop_back();
    return sentence + '.';
}

} // namespace

ProgramRecording::ProgramRecording(RecordingChain::Options options, const StampClock &clock,
                                   std::vector<RecordListener *> views,
                                   std::vector<AlarmListener *> alarmViews,
                                   RecordingPipeline &pipeline, LinkController &link,
                                   StripNote &note, UserPrompts &prompts, QObject *parent)
    : QObject(parent), m_pipeline(pipeline), m_link(link), m_note(note), m_prompts(prompts)
{
    RecordingChain::Outputs outputs;
    outputs.told = [this](const RecordingNotice &notice) { told(notice); };
    outputs.views = std::move(views);
    outputs.alarmViews = std::move(alarmViews);
    m_chain = std::make_unique<RecordingChain>(std::move(options), clock, std::move(outputs));
    RecordingService &service = m_chain->service();
    connect(&m_link, &LinkController::linkOnline, this, [&service] { service.setLinkUp(true); });
    connect(&m_link, &LinkController::linkOffline, this, [&service] { service.setLinkUp(false); });
    connect(&m_link, &LinkController::portLost, this,
            [&service](const QString &detail) { service.portLost(detail.toStdString()); });
    connect(&m_link, &LinkController::portBack, this,
            [&service](const QString &detail) { service.portBack(detail.toStdString()); });
}

ProgramRecording::~ProgramRecording() = default;

void ProgramRecording::startJournal()
{
    m_chain->startJournal();
    if (JournalWriter *journal = this->journal(); journal && journal->journal().isOpen())
        offerRestore(*journal, m_pipeline, m_prompts);
    m_journalStarted = true;
}

void ProgramRecording::startPublishing(const std::string &defaultMeterId)
{
    m_chain->startPublishing(defaultMeterId, m_link.isOnline());
}

void ProgramRecording::end()
{
    if (m_ended)
        return;
    m_ended = true;
    m_chain->finish(SessionEnd::Clean, kDrainAtExit);
}

void ProgramRecording::told(const RecordingNotice &notice)
{
    std::fprintf(stderr, "ampertrace: %s\n", notice.text.c_str());
    const QString reason = QString::fromStdString(boxSentence({notice.kind, notice.text, {}}));
    using Kind = RecordingNotice::Kind;
    switch (notice.kind) {
    case Kind::JournalMovedAside:
        // Before the port opens the box may wait; later it must not stop recording.
        if (m_journalStarted)
            m_prompts.tellWithoutWaiting(kMessageTitle, boxSentence(notice));
        else
            m_prompts.showMessage(kMessageTitle, boxSentence(notice));
        break;
    case Kind::JournalStopped:
        m_note.setJournalLine(QStringLiteral("JOURNAL STOPPED"), reason);
        m_prompts.tellWithoutWaiting(kMessageTitle,
                                     boxSentence(notice) +
                                         "\n\nRecording goes on; the journal takes up again by "
                                         "itself, in order, once it can be written.");
        break;
    case Kind::JournalDropping:
        m_note.setJournalLine(QStringLiteral("JOURNAL FULL"), reason);
        m_prompts.tellWithoutWaiting(kMessageTitle,
                                     boxSentence(notice) +
                                         "\n\nThe log still holds them; save it to keep them.");
        break;
    case Kind::JournalResumed:
        m_note.setJournalLine({}, {});
        break;
    case Kind::JournalPruned:
        m_note.setJournalNote(StripNote::JournalNote::Pruned,
                              notice.count == 1
                                  ? QStringLiteral("1 OLD SESSION REMOVED")
                                  : QStringLiteral("%1 OLD SESSIONS REMOVED").arg(notice.count),
                              reason);
        break;
    case Kind::PublishingRefused:
        m_note.setBrokerLine(QStringLiteral("NOT PUBLISHING"), reason);
        break;
    case Kind::BrokerConnected:
        m_note.setBrokerLine({}, {});
        break;
    case Kind::BrokerUnreachable:
        m_note.setBrokerLine(QStringLiteral("BROKER UNREACHABLE"), reason);
        break;
    case Kind::BrokerLoginRefused:
        m_note.setBrokerLine(QStringLiteral("BROKER LOGIN REFUSED"), reason);
        break;
    case Kind::BrokerNotVerified:
        m_note.setBrokerLine(QStringLiteral("BROKER NOT VERIFIED"), reason);
        break;
    case Kind::JournalNotPlaced:
    case Kind::PublishingStarted:
        break;
    }
}

} // namespace ampertrace
