// The events an alarm monitor tells as readings from meter frames cross its
// limits: frames decoded and numbered by a record maker whose listener is the
// monitor, as the recording feeds it, on a clock of the test's own.
#pragma once

#include "alarm/alarm_monitor.h"
#include "decoder/decode_frame.h"
#include "log/record_maker.h"
#include "log/stamp_clock.h"

#include <cstdint>
#include <vector>

namespace ampertrace::testing
{

struct MonitorRig : AlarmListener {
    // A clock the rig moves on by half a second a frame.
    class Clock : public StampClock
    {
    public:
        StampText now() const override { return {"2026-03-30", "12:00:00"}; }
        StampMoment moment() const override { return {ms, now()}; }
        std::int64_t ms = 0;
    };

    explicit MonitorRig(std::vector<AlarmLimit> limits) : monitor(std::move(limits))
    {
        clock.ms = 1774900000000;
        maker.addListener(monitor);
        monitor.addListener(*this);
    }
    ~MonitorRig() override { monitor.removeListener(*this); }
    void frame(const MeterFrame &f)
    {
        clock.ms += 500;
        maker.make(decodeFrame(f), f);
    }
    void alarmChanged(const AlarmEvent &event, const AlarmMonitor &) override
    {
        events.push_back(event);
    }
    Clock clock;
    RecordMaker maker{clock};
    AlarmMonitor monitor;
    std::vector<AlarmEvent> events;
};

} // namespace ampertrace::testing
