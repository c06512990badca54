// Publishing in the program: readings go to the MQTT broker from the journal
// (or live, without one), the status follows the meter's link, and a
// refused login or a certificate that does not verify is told in one line
// and on the strip's note while recording goes on.
#pragma once

#include "log/record_listener.h"
#include "publish/publisher.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace ampertrace
{

class LinkController;
class ProgramJournal;
class RecordingPipeline;
class StartUpLink;

class ProgramPublisher : public QObject, public RecordListener
{
    Q_OBJECT

public:
    // How long the end waits for the broker to take what is still to publish.
    static constexpr std::chrono::milliseconds kDrainAtExit{2000};

    // With `journal` the records are read back from it; without one they
    // are published as they are stored. `simulated` tells whether the
    // readings come from the virtual meter.
    ProgramPublisher(PublishSetup setup, ProgramJournal *journal, RecordingPipeline &pipeline,
                     StartUpLink &startUp, LinkController &link, std::function<bool()> simulated,
                     QObject *parent = nullptr);
    ~ProgramPublisher() override;

    void start(bool linkUp);
    // The program ends: what is recorded goes out if the broker is there,
    // and the status says offline.
    void stop();

    const PublishSetup &setup() const { return m_publisher.setup(); }
    const Publisher &publisher() const { return m_publisher; }

    void recordStored(const StoredRecord &stored) override;
    void logCleared(LogClearCause) override {}

private:
    void changed(const PublisherStatus &status);

    Publisher m_publisher;
    ProgramJournal *m_journal;
    StartUpLink &m_startUp;
    std::function<bool()> m_simulated;
};

} // namespace ampertrace
