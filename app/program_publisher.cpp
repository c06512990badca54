#include "app/program_publisher.h"

#include "app/program_journal.h"
#include "app/start_up.h"
#include "datalog/recording_pipeline.h"
#include "link/link_controller.h"
#include "log/record_json.h"

#include <cstdio>

namespace ampertrace
{

namespace
{
// From the journal's file when there is one, else live.
Publisher::Config programPublisherConfig(PublishSetup setup, ProgramJournal *journal)
{
    Publisher::Config config;
    config.setup = std::move(setup);
    if (journal)
        config.journal = journal->writer().path();
    return config;
}
} // namespace

ProgramPublisher::ProgramPublisher(PublishSetup setup, ProgramJournal *journal,
                                   RecordingPipeline &pipeline, StartUpLink &startUp,
                                   LinkController &link, std::function<bool()> simulated,
                                   QObject *parent)
    : QObject(parent),
      m_publisher(programPublisherConfig(std::move(setup), journal),
                  [this](const PublisherStatus &status) {
                      // From the publisher's thread to this one.
                      QMetaObject::invokeMethod(this, [this, status] { changed(status); },
                                                Qt::QueuedConnection);
                  }),
      m_journal(journal), m_startUp(startUp), m_simulated(std::move(simulated))
{
    if (m_journal) {
        JournalWriter &writer = m_journal->writer();
        // A session restored before the broker was set up is published too.
        if (writer.currentSession() != 0 && writer.journal().isOpen())
            writer.journal().registerPublishing(m_publisher.setup().target(),
                                                writer.currentSession());
        m_journal->setRecordCommitted([this](std::int64_t session, std::int64_t number) {
            m_publisher.recordCommitted(session, number);
        });
    } else {
        pipeline.addRecordListener(this);
    }
    connect(&link, &LinkController::linkOnline, this, [this] { m_publisher.setLinkUp(true); });
    connect(&link, &LinkController::linkOffline, this, [this] { m_publisher.setLinkUp(false); });
    std::fprintf(stderr, "ampertrace: publishing to %s as %s%s\n",
                 m_publisher.setup().address.text().c_str(), m_publisher.setup().meterId.c_str(),
                 m_journal ? ", from the journal"
                           : "; without a journal, readings the broker misses are lost");
}

ProgramPublisher::~ProgramPublisher()
{
    if (m_journal)
        m_journal->setRecordCommitted({});
    stop();
}

void ProgramPublisher::start(bool linkUp)
{
    m_publisher.start(linkUp);
}

void ProgramPublisher::stop()
{
    m_publisher.stop(kDrainAtExit);
}

void ProgramPublisher::recordStored(const StoredRecord &stored)
{
    const DataRecord &record = stored.record;
    m_publisher.publishLive(recordJson(std::nullopt, record.number, stored.utcMs, record.function,
                                       record.data, record.value, record.unit, stored.frame,
                                       m_simulated && m_simulated()),
                            stored.frame);
}

void ProgramPublisher::changed(const PublisherStatus &status)
{
    std::fprintf(stderr, "ampertrace: MQTT %s%s%s\n", publisherStateName(status.state),
                 status.detail.empty() ? "" : ": ", status.detail.c_str());
    switch (status.state) {
    case PublisherState::LoginRefused:
        m_startUp.setPublishNote(QStringLiteral("BROKER LOGIN REFUSED"),
                                 QString::fromStdString(status.detail));
        break;
    case PublisherState::TlsFailed:
        m_startUp.setPublishNote(QStringLiteral("BROKER NOT VERIFIED"),
                                 QString::fromStdString(status.detail));
        break;
    case PublisherState::Connected:
        m_startUp.setPublishNote({}, {});
        break;
    case PublisherState::Connecting:
    case PublisherState::Unreachable:
    case PublisherState::Stopped:
        break;
    }
}

} // namespace ampertrace
