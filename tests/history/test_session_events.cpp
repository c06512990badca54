// A session's events as the history shows them: alarms read back from the
// JSON the monitor's events are written as, details that are not such JSON
// left out and never a crash, the port lost and back with their texts, all
// in time order. (How the JSON reads back: tests/alarm/test_alarm_json.cpp.)
#include "alarm/alarm_json.h"
#include "alarm/alarm_limit.h"
#include "history/session_data.h"
#include "history/session_events.h"
#include "tests/support/frame_records.h"
#include "tests/support/monitor_rig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ampertrace
{
namespace
{

std::vector<AlarmLimit> alarmLimits(const std::vector<const char *> &options)
{
    std::vector<AlarmLimit> limits;
    for (const char *option : options) {
        std::string error;
        EXPECT_TRUE(addAlarmOption(option, limits, error)) << option << ": " << error;
    }
    return limits;
}

TEST(SessionEvents, PortAndAlarmEventsWithTheirTextsInTimeOrderWithoutUnreadableAlarms)
{
    testing::MonitorRig rig(alarmLimits({"V<1.0"}));
    rig.frame(testing::voltageFrame(9000)); // 0.9000 V: raised
    rig.monitor.acknowledgeAll(rig.clock.ms + 300);
    ASSERT_EQ(rig.events.size(), 2u);
    const std::int64_t raisedAt = rig.events[0].utcMs;
    // As the journal gives them back, not in time order.
    const std::vector<JournalEvent> journal = {
        {raisedAt + 300, {}, kAlarmEventKind, alarmEventJson(rig.events[1])},
        {raisedAt, {}, kAlarmEventKind, alarmEventJson(rig.events[0])},
        {raisedAt + 100, {}, kAlarmEventKind, "{\"event\":\"raised\",\"quantity\":"},
        {raisedAt - 2000, {}, kPortLostEvent, "/dev/ttyUSB0: the device went away"},
        {raisedAt - 1000, {}, kPortBackEvent, ""},
        {raisedAt + 500, {}, "note", "calibrated"},
    };
    SessionData data;
    data.setEvents(journal);
    const std::vector<SessionEvent> &shown = data.shownEvents();
    ASSERT_EQ(shown.size(), 5u) << "the alarm whose detail is cut short is left out";
    EXPECT_EQ(data.events().size(), 6u) << "the journal's events stay as they were";
    using Kind = SessionEvent::Kind;
    const struct {
        Kind kind;
        std::int64_t atMs;
        std::string text;
    } expected[] = {
        {Kind::PortLost, raisedAt - 2000, "Port lost: /dev/ttyUSB0: the device went away"},
        {Kind::PortBack, raisedAt - 1000, "Port back"},
        {Kind::Alarm, raisedAt, "V below 1.0000 V: 900.00 mV (reading 1), alarm raised"},
        {Kind::Alarm, raisedAt + 300,
         "V below 1.0000 V: 900.00 mV (reading 1), alarm acknowledged, still active"},
        {Kind::Other, raisedAt + 500, "note: calibrated"},
    };
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].kind, expected[i].kind) << i;
        EXPECT_EQ(shown[i].atMs, expected[i].atMs) << i;
        EXPECT_EQ(shown[i].text, expected[i].text) << i;
        EXPECT_EQ(shown[i].alarm.has_value(), expected[i].kind == Kind::Alarm) << i;
    }
    const std::vector<AlarmEvent> alarms = data.alarms();
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(alarms[0].kind, AlarmEvent::Kind::Raised);
    EXPECT_EQ(alarms[1].kind, AlarmEvent::Kind::Acknowledged);
    EXPECT_EQ(alarms[1].utcMs, raisedAt + 300);
    // The port lost and back still make their gap.
    EXPECT_EQ(data.gaps().size(), 1u);
}

} // namespace
} // namespace ampertrace
