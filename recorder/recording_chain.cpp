#include "recorder/recording_chain.h"

#include "journal/journal.h"

namespace ampertrace
{

RecordingChain::RecordingChain(const RecordOptions &options, std::string port, bool simulated,
                               std::optional<PublishSetup> publishing, const StampClock &clock,
                               std::function<void(const RecordingNotice &)> told,
                               RecordFiles::Failed filesFailed)
    : m_maker(clock), m_alarms(options.alarms)
{
    RecordingService::Config config;
    config.journal = options.journal;
    config.journalPath = options.journalPath;
    config.keepDays = options.journalKeepDays;
    config.source = kRecorderSource;
    config.version = AMPERTRACE_VERSION;
    config.publishing = std::move(publishing);
    config.port = [port] { return port; };
    config.simulated = [simulated] { return simulated; };
    m_service = std::make_unique<RecordingService>(std::move(config), std::move(told));

    RecordFiles::Config files;
    files.jsonlPath = options.jsonlPath;
    files.csvPath = options.csvPath;
    files.rotation = options.rotation;
    files.simulated = simulated;
    files.append = options.append;
    m_files = std::make_unique<RecordFiles>(
        std::move(files),
        [this]() -> std::optional<std::int64_t> {
            const JournalWriter *journal = m_service->journal();
            if (!journal || journal->currentSession() == 0)
                return std::nullopt;
            return journal->currentSession();
        },
        std::move(filesFailed));

    // The journal first: the files' JSON lines name the session it began,
    // and so do the alarms' events.
    m_maker.addListener(*m_service);
    m_maker.addListener(*m_files);
    m_maker.addListener(m_alarms);
    m_service->attachAlarms(m_alarms);
}

RecordingChain::~RecordingChain() = default;

bool RecordingChain::openFiles(std::string &error)
{
    return m_files->open(error);
}

RecordingService::EndSummary RecordingChain::finish(SessionEnd end, std::chrono::milliseconds drain)
{
    const RecordingService::EndSummary summary = m_service->finish(end, drain);
    m_maker.removeListener(*m_files);
    m_files.reset(); // the last sync of the files, as they close
    return summary;
}

} // namespace ampertrace
