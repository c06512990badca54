// The recording chain, built here and nowhere else, for the program and the
// recorder alike. Each reading the link hands over, whatever family of meter
// it was decoded from, becomes its record once (numbered, its texts carried,
// stamped) and goes, in this order, to:
//   1. the recording service: the journal (and from it the broker);
//   2. the output files, where they were asked for;
//   3. the limit alarms;
//   4. whatever shows the record (the program's windows), in the order given.
// The journal comes first, so an alarm's event names the session the journal
// began, and the journal holds each record before a window shows it; an
// alarm's change, too, reaches the journal before whatever shows it.
#pragma once

#include "alarm/alarm_monitor.h"
#include "decoder/meter_frame.h"
#include "decoder/reading.h"
#include "log/record_maker.h"
#include "recording/record_files.h"
#include "recording/recording_service.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ampertrace
{

class StampClock;

class RecordingChain
{
public:
    // What each program asks of its recording, from its own command line.
    struct Options {
        std::string source; // who records: kProgramSource or kRecorderSource
        bool journal = true;
        std::filesystem::path journalPath;      // empty: the default place
        int journalKeepDays = 0;                // ended sessions older are pruned; 0 keeps all
        std::vector<std::int64_t> keepSessions; // never pruned, however old (one shown, say)
        // Prepared by preparePublishing (the credentials read); none: not published.
        std::optional<PublishSetup> publishing;
        std::vector<AlarmLimit> alarms;
        // Output files: JSON lines ("-": standard output) and CSV rows; no
        // file without a path.
        std::string jsonlPath;
        std::string csvPath;
        Rotation rotation;
        bool append = false;
        // The meter's port, and whether its readings are simulated, for a
        // session that begins now (and for the files, as they open).
        std::function<std::string()> port;
        std::function<bool()> simulated;
    };

    // Where the chain's news goes, and what shows its records. Every view
    // outlives the chain.
    struct Outputs {
        // What the journal and publishing tell, in the same words in both programs.
        std::function<void(const RecordingNotice &)> told;
        // A line of the files could not be written.
        RecordFiles::Failed filesFailed;
        // Whatever shows the records, after the journal, the files and the
        // alarms have them, in this order.
        std::vector<RecordListener *> views;
        // Whatever shows the alarms' changes, after the journal has their events.
        std::vector<AlarmListener *> alarmViews;
    };

    RecordingChain(Options options, const StampClock &clock, Outputs outputs);
    ~RecordingChain();
    RecordingChain(const RecordingChain &) = delete;
    RecordingChain &operator=(const RecordingChain &) = delete;

    // The reading, decoded from `frame`, becomes the next record; everything
    // in the chain has it when this returns.
    StoredRecord record(const Reading &reading, const MeterFrame &frame)
    {
        return m_maker.make(reading, frame);
    }
    // The log was cleared (by the user, or at its limit): the next record is
    // number 1 again, and the journal begins a new session with it.
    void clear(LogClearCause cause) { m_maker.clear(cause); }

    // Opens the output files asked for; false with the reason, naming the file.
    bool openFiles(std::string &error);
    void startJournal() { m_service->startJournal(); }
    bool startPublishing(std::string_view defaultMeterId, bool linkUp)
    {
        return m_service->startPublishing(defaultMeterId, linkUp);
    }

    RecordMaker &maker() { return m_maker; }
    RecordingService &service() { return *m_service; }
    // None when no file was asked for.
    RecordFiles *files() { return m_files.get(); }
    // The limits' monitor; its changes go to the journal and the broker
    // through the service, then to the alarm views.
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
