// Where the recorder's readings go: each made into its record once, then
// handed to the journal and the broker (the recording service the program
// uses too), to the output files and to the limit alarms, in that order
// (an alarm's event goes into the session the journal has begun). The
// recorder feeds it from the meter; the benchmark feeds it frames of its own.
#pragma once

#include "alarm/alarm_monitor.h"
#include "log/record_maker.h"
#include "recorder/record_files.h"
#include "recorder/record_options.h"
#include "recording/recording_service.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ampertrace
{

class RecordingChain
{
public:
    // `port` and `simulated` describe the meter for the journal's session and
    // the files; `publishing` is prepared (credentials read) or none.
    RecordingChain(const RecordOptions &options, std::string port, bool simulated,
                   std::optional<PublishSetup> publishing, const StampClock &clock,
                   std::function<void(const RecordingNotice &)> told,
                   RecordFiles::Failed filesFailed);
    ~RecordingChain();

    bool openFiles(std::string &error);
    void startJournal() { m_service->startJournal(); }
    bool startPublishing(std::string_view defaultMeterId, bool linkUp)
    {
        return m_service->startPublishing(defaultMeterId, linkUp);
    }

    // The reading becomes the next record; journal, broker and files have it.
    StoredRecord record(const Reading &reading, const MeterFrame &frame)
    {
        return m_maker.make(reading, frame);
    }

    RecordingService &service() { return *m_service; }
    RecordFiles &files() { return *m_files; }
    // The limits of --alarm; their events go to the journal and the broker
    // through the service, and to any listener added.
    AlarmMonitor &alarms() { return m_alarms; }

    // The end: the session ends as `end`, the broker gets `drain` to take
    // what is recorded, and the files close.
    RecordingService::EndSummary finish(SessionEnd end, std::chrono::milliseconds drain);

private:
    RecordMaker m_maker;
    AlarmMonitor m_alarms; // outlives the service, which listens to it
    std::unique_ptr<RecordingService> m_service;
    std::unique_ptr<RecordFiles> m_files;
};

} // namespace ampertrace
