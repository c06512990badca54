// A session with limit alarms recorded as the programs record one: meter
// frames decoded and numbered by a record maker whose listeners are the
// recording service (its journal) and an alarm monitor attached to the
// service, so that every change of an alarm's state becomes an event of the
// session, with the event's JSON as its detail. The clock is the test's own.
#pragma once

#include "alarm/alarm_limit.h"
#include "alarm/alarm_monitor.h"
#include "decoder/decode_frame.h"
#include "log/record_maker.h"
#include "log/stamp_clock.h"
#include "recording/recording_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ampertrace::testing
{

// A clock the test moves on by hand.
class SteppedClock : public StampClock
{
public:
    StampText now() const override { return {"2026-03-30", "12:00:00"}; }
    StampMoment moment() const override { return {ms, now()}; }
    std::int64_t ms = 0;
};

// The limits of `options` as the recorder's option takes them ("V<1.0", "V>1.5").
inline std::vector<AlarmLimit> alarmLimits(const std::vector<const char *> &options)
{
    std::vector<AlarmLimit> limits;
    for (const char *option : options) {
        std::string error;
        EXPECT_TRUE(addAlarmOption(option, limits, error)) << option << ": " << error;
    }
    return limits;
}

class AlarmRecording : public AlarmListener
{
public:
    AlarmRecording(const std::filesystem::path &journal, std::vector<AlarmLimit> limits,
                   std::int64_t startMs)
        : m_service(config(journal), [this](const RecordingNotice &n) { notices.push_back(n); }),
          m_monitor(std::move(limits))
    {
        clock.ms = startMs;
        m_service.startJournal();
        m_maker.addListener(m_service);
        m_maker.addListener(m_monitor);
        m_service.attachAlarms(m_monitor);
        m_monitor.addListener(*this);
    }
    ~AlarmRecording() override
    {
        m_monitor.removeListener(*this);
        m_service.detachAlarms();
        finish();
    }
    AlarmRecording(const AlarmRecording &) = delete;
    AlarmRecording &operator=(const AlarmRecording &) = delete;

    // The reading of `frame`, taken `afterMs` after the clock's moment.
    void frame(const MeterFrame &frame, std::int64_t afterMs = 500)
    {
        clock.ms += afterMs;
        m_maker.make(decodeFrame(frame), frame);
    }
    // Every alarm that waits acknowledged, `afterMs` later; how many.
    int acknowledge(std::int64_t afterMs = 200)
    {
        clock.ms += afterMs;
        return m_monitor.acknowledgeAll(clock.ms);
    }
    // An event of the session written through the journal's writer as it is
    // given: another kind, or a detail that is not an alarm's JSON.
    void note(const std::string &kind, const std::string &detail, std::int64_t afterMs = 100)
    {
        clock.ms += afterMs;
        ASSERT_NE(m_service.journal(), nullptr);
        m_service.journal()->noteEvent(kind, detail, clock.ms);
    }
    // The session recorded into (0 before the first reading).
    std::int64_t session() const
    {
        return m_service.journal() ? m_service.journal()->currentSession() : 0;
    }
    // The session ends cleanly.
    void finish()
    {
        if (!m_finished)
            m_service.finish(SessionEnd::Clean, std::chrono::milliseconds(0));
        m_finished = true;
    }

    void alarmChanged(const AlarmEvent &event, const AlarmMonitor &) override
    {
        events.push_back(event);
    }

    SteppedClock clock;
    std::vector<AlarmEvent> events; // as the monitor told them
    std::vector<RecordingNotice> notices;

private:
    static RecordingService::Config config(const std::filesystem::path &journal)
    {
        RecordingService::Config c;
        c.journalPath = journal;
        c.source = kRecorderSource;
        c.version = "test";
        c.port = [] { return std::string("/dev/ttyUSB0"); };
        c.simulated = [] { return false; };
        return c;
    }

    RecordingService m_service;
    AlarmMonitor m_monitor;
    RecordMaker m_maker{clock};
    bool m_finished = false;
};

} // namespace ampertrace::testing
