#include "recording/recording_chain.h"

#include "journal/journal.h"

namespace ampertrace
{

RecordingChain::RecordingChain(Options options, const StampClock &clock, Outputs outputs)
    : m_maker(clock), m_alarms(std::move(options.alarms))
{
    RecordingService::Config config;
    config.journal = options.journal;
    config.journalPath = std::move(options.journalPath);
    config.keepDays = options.journalKeepDays;
    config.keepSessions = std::move(options.keepSessions);
    config.source = std::move(options.source);
    config.version = AMPERTRACE_VERSION;
    config.publishing = std::move(options.publishing);
    config.port = std::move(options.port);
    config.simulated = options.simulated;
    m_service = std::make_unique<RecordingService>(std::move(config), std::move(outputs.told));

    if (!options.jsonlPath.empty() || !options.csvPath.empty()) {
        RecordFiles::Config files;
        files.jsonlPath = std::move(options.jsonlPath);
        files.csvPath = std::move(options.csvPath);
        files.rotation = options.rotation;
        files.simulated = options.simulated && options.simulated();
        files.append = options.append;
        m_files = std::make_unique<RecordFiles>(
            std::move(files),
            [this]() -> std::optional<std::int64_t> {
                const JournalWriter *journal = m_service->journal();
                if (!journal || journal->currentSession() == 0)
                    return std::nullopt;
                return journal->currentSession();
            },
            std::move(outputs.filesFailed));
    }

    // The order of the whole recording, stated here once.
    m_maker.addListener(*m_service);
    if (m_files)
        m_maker.addListener(*m_files);
    m_maker.addListener(m_alarms);
    for (RecordListener *view : outputs.views)
        m_maker.addListener(*view);
    m_service->attachAlarms(m_alarms);
    for (AlarmListener *view : outputs.alarmViews)
        m_alarms.addListener(*view);
}

RecordingChain::~RecordingChain() = default;

bool RecordingChain::openFiles(std::string &error)
{
    return !m_files || m_files->open(error);
}

RecordingService::EndSummary RecordingChain::finish(SessionEnd end, std::chrono::milliseconds drain)
{
    const RecordingService::EndSummary summary = m_service->finish(end, drain);
    if (m_files) {
        m_maker.removeListener(*m_files);
        m_files.reset(); // the last sync of the files, as they close
    }
    return summary;
}

} // namespace ampertrace
