// Limit alarms as readings from the meter cross them: raised, acknowledged,
// cleared, with the deadband, overloads and a turned dial; the limits as the
// recorder's option and the dialog take them; the events' JSON.
#include "alarm/alarm_json.h"
#include "alarm/alarm_limit.h"
#include "alarm/alarm_monitor.h"
#include "log/record_maker.h"
#include "log/stamp_clock.h"
#include "tests/support/frame_records.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>
#include <vector>

namespace ampertrace
{
namespace
{

using testing::overloadFrame;
using testing::resistanceFrame;
using testing::voltageFrame;

class FixedClock : public StampClock
{
public:
    StampText now() const override { return {"2026-12-14", "10:00:00"}; }
    StampMoment moment() const override { return {ms, now()}; }
    std::int64_t ms = 1'797'000'000'000;
};

// The events a monitor tells, as "kind from->to" texts.
class EventLog : public AlarmListener
{
public:
    void alarmChanged(const AlarmEvent &event, const AlarmMonitor &) override
    {
        events.push_back(event);
        texts.push_back(std::string(alarmEventKindName(event.kind)) + " " +
                        alarmStateName(event.from) + "->" + alarmStateName(event.to));
    }
    std::vector<AlarmEvent> events;
    std::vector<std::string> texts;
};

// A monitor fed by a record maker from meter frames, as the recording feeds it.
struct Rig {
    explicit Rig(std::vector<AlarmLimit> limits) : monitor(std::move(limits))
    {
        maker.addListener(monitor);
        monitor.addListener(log);
    }
    void frame(const MeterFrame &f)
    {
        clock.ms += 500;
        maker.make(decodeFrame(f), f);
    }
    FixedClock clock;
    RecordMaker maker{clock};
    AlarmMonitor monitor;
    EventLog log;
};

// 2.2000 V range: display digits are tenths of a millivolt.
MeterFrame volts(double v)
{
    return voltageFrame(static_cast<int>(v * 10000 + 0.5), 0);
}

// A frame of a function code the meter's table has no row for, showing
// 12345: the log keeps the earlier unit, but this is no reading in it.
MeterFrame noRangeFrame()
{
    FrameFields f;
    f.functionCode = 7;
    f.rangeCode = 1;
    f.digits = {1, 2, 3, 4, 5};
    return encodeFrame(f);
}

// -OL on the 22.000 V range, its digits at 12.022 as the meter leaves them.
const MeterFrame kNegativeOverload = testing::voltageOverloadFrame(12022, 1, true);
const MeterFrame kPositiveOverload = testing::voltageOverloadFrame(23110, 1, false);

AlarmLimit limitOf(const char *option)
{
    std::vector<AlarmLimit> limits;
    std::string error;
    EXPECT_TRUE(addAlarmOption(option, limits, error)) << option << ": " << error;
    return limits.empty() ? AlarmLimit{} : limits.front();
}

TEST(AlarmMonitor, StatesFollowTheReadingsAndTheAcknowledgements)
{
    // "a": acknowledge all, else a reading in volts on the 2.2 V range.
    const struct {
        const char *what;
        const char *limit;
        std::vector<const char *> steps;
        std::vector<std::string> events;
        AlarmState end;
    } cases[] = {
        {"below the low bound, acknowledged, back above",
         "V<1.0",
         {"1.2", "0.9", "a", "0.95", "1.2"},
         {"raised normal->active-unacknowledged",
          "acknowledged active-unacknowledged->active-acknowledged",
          "cleared active-acknowledged->normal"},
         AlarmState::Normal},
        {"cleared before acknowledged stays until acknowledged",
         "V<1.0",
         {"0.9", "1.2", "1.3", "a", "1.3"},
         {"raised normal->active-unacknowledged",
          "cleared active-unacknowledged->cleared-unacknowledged",
          "acknowledged cleared-unacknowledged->normal"},
         AlarmState::Normal},
        {"raised again before acknowledged",
         "V<1.0",
         {"0.9", "1.2", "0.8"},
         {"raised normal->active-unacknowledged",
          "cleared active-unacknowledged->cleared-unacknowledged",
          "raised cleared-unacknowledged->active-unacknowledged"},
         AlarmState::Active},
        {"the deadband of 1 % keeps a hovering reading active",
         "V<1.0",
         {"0.999", "1.0", "1.0099", "1.005", "1.01"},
         {"raised normal->active-unacknowledged",
          "cleared active-unacknowledged->cleared-unacknowledged"},
         AlarmState::ClearedUnacknowledged},
        {"at the bound itself is no alarm", "V>1.5", {"1.5", "1.4"}, {}, AlarmState::Normal},
        {"above the high bound",
         "V>1.5",
         {"1.6", "1.49", "1.48"},
         {"raised normal->active-unacknowledged",
          "cleared active-unacknowledged->cleared-unacknowledged"},
         AlarmState::ClearedUnacknowledged},
        {"an overload is beyond a high bound",
         "V>1.5",
         {"OL"},
         {"raised normal->active-unacknowledged"},
         AlarmState::Active},
        {"an overload is inside a low bound", "V<1.0", {"OL", "1.2"}, {}, AlarmState::Normal},
        {"an overload ends a low alarm",
         "V<1.0",
         {"0.5", "OL"},
         {"raised normal->active-unacknowledged",
          "cleared active-unacknowledged->cleared-unacknowledged"},
         AlarmState::ClearedUnacknowledged},
        {"a negative overload is below a low bound",
         "V<3.0",
         {"-OL", "-OL"},
         {"raised normal->active-unacknowledged"},
         AlarmState::Active},
        {"a negative overload is inside a high bound",
         "V>100",
         {"-OL", "-OL", "-OL"},
         {},
         AlarmState::Normal},
        {"a negative overload ends a high alarm",
         "V>1.5",
         {"1.6", "-OL"},
         {"raised normal->active-unacknowledged",
          "cleared active-unacknowledged->cleared-unacknowledged"},
         AlarmState::ClearedUnacknowledged},
        {"a negative overload keeps a low alarm",
         "V<1.0",
         {"0.5", "-OL", "0.9"},
         {"raised normal->active-unacknowledged"},
         AlarmState::Active},
        {"from below the low bound to above the high one",
         "V<1.0",
         {"0.5", "a", "OL"},
         {"raised normal->active-unacknowledged",
          "acknowledged active-unacknowledged->active-acknowledged",
          "cleared active-acknowledged->normal"},
         AlarmState::Normal},
        {"the dial turned to ohms leaves the alarm as it was",
         "V<1.0",
         {"0.5", "R", "R", "a"},
         {"raised normal->active-unacknowledged",
          "acknowledged active-unacknowledged->active-acknowledged"},
         AlarmState::Acknowledged},
        {"readings of another quantity raise nothing",
         "A>0.001",
         {"0.1", "R"},
         {},
         AlarmState::Normal},
        {"a frame that names no range leaves the alarm as it was",
         "V>1.5",
         {"1.0", "X", "1.2"},
         {},
         AlarmState::Normal},
    };
    for (const auto &c : cases) {
        Rig rig({limitOf(c.limit)});
        for (const char *step : c.steps) {
            const std::string s(step);
            if (s == "a")
                rig.monitor.acknowledgeAll(rig.clock.ms);
            else if (s == "OL")
                rig.frame(overloadFrame(functionCodeValue(FunctionCode::Voltage), 0));
            else if (s == "-OL")
                rig.frame(kNegativeOverload);
            else if (s == "R")
                rig.frame(resistanceFrame(10000, 1)); // 1.0000 kΩ
            else if (s == "X")
                rig.frame(noRangeFrame());
            else
                rig.frame(volts(std::stod(s)));
        }
        EXPECT_EQ(rig.log.texts, c.events) << c.what;
        ASSERT_EQ(rig.monitor.statuses().size(), 1u);
        EXPECT_EQ(rig.monitor.statuses().front().state, c.end) << c.what;
    }
}

TEST(AlarmMonitor, BothBoundsOfOneQuantityAndReadingsOfAnotherRange)
{
    // A limit from 1.0 V to 1.5 V; the meter ranges down to millivolts.
    std::vector<AlarmLimit> limits;
    std::string error;
    ASSERT_TRUE(addAlarmOption("V<1", limits, error)) << error;
    ASSERT_TRUE(addAlarmOption("V > 1500 mV", limits, error)) << error;
    ASSERT_EQ(limits.size(), 1u);
    Rig rig(limits);
    rig.frame(voltageFrame(15000, 4)); // 150.00 mV: far below 1 V
    ASSERT_EQ(rig.log.events.size(), 1u);
    const AlarmEvent &raised = rig.log.events.front();
    EXPECT_EQ(raised.bound, AlarmBound::Low);
    EXPECT_EQ(raised.value, 0.15);
    EXPECT_EQ(raised.limit, 1.0);
    EXPECT_EQ(raised.number, 1);
    EXPECT_EQ(raised.utcMs, rig.clock.ms);
    EXPECT_TRUE(rig.monitor.needsAcknowledging());
    EXPECT_TRUE(rig.monitor.anyActive());

    rig.frame(volts(1.6)); // straight to above the high bound
    ASSERT_EQ(rig.log.texts.size(), 3u);
    EXPECT_EQ(rig.log.texts[1], "cleared active-unacknowledged->cleared-unacknowledged");
    EXPECT_EQ(rig.log.texts[2], "raised cleared-unacknowledged->active-unacknowledged");
    EXPECT_EQ(rig.log.events[2].bound, AlarmBound::High);
    EXPECT_EQ(rig.monitor.statuses().front().bound, AlarmBound::High);
    EXPECT_EQ(rig.monitor.acknowledgeAll(rig.clock.ms), 1);
    EXPECT_FALSE(rig.monitor.needsAcknowledging());
    EXPECT_TRUE(rig.monitor.anyActive());
    EXPECT_EQ(rig.monitor.acknowledgeAll(rig.clock.ms), 0) << "nothing waits any more";
}

TEST(AlarmMonitor, NewLimitsApplyAtOnceAndUnchangedOnesKeepTheirState)
{
    Rig rig({limitOf("V<1.0"), limitOf("A>0.2")});
    rig.frame(volts(0.5));
    ASSERT_EQ(rig.monitor.statusOf("V")->state, AlarmState::Active);

    rig.monitor.setLimits({limitOf("V<1.0"), limitOf("A>0.3")});
    EXPECT_EQ(rig.monitor.statusOf("V")->state, AlarmState::Active) << "kept as it was";
    rig.monitor.setLimits({limitOf("V<0.4")});
    EXPECT_EQ(rig.monitor.statusOf("V")->state, AlarmState::Normal) << "changed: starts again";
    EXPECT_EQ(rig.monitor.statusOf("A"), nullptr);
    rig.frame(volts(0.5));
    EXPECT_EQ(rig.log.events.size(), 1u) << "0.5 V is within the new limit";
}

TEST(AlarmLimit, OptionsAsTypedAndTheirFaults)
{
    const struct {
        const char *option;
        const char *quantity;
        std::optional<double> low, high;
    } good[] = {
        {"V<3.0", "V", 3.0, {}},
        {"A>0.2", "A", {}, 0.2},
        {"A>200m", "A", {}, 0.2},
        {"A > 200 mA", "A", {}, 0.2},
        {"ohm>10k", "\u03A9", {}, 10e3},
        {"\u03A9 > 10 k\u03A9", "\u03A9", {}, 10e3},
        {"ohm>10 kohm", "\u03A9", {}, 10e3},
        {"Hz<50", "Hz", 50.0, {}},
        {"F>4.7u", "F", {}, 4.7e-6},
        {"%>60", "%", {}, 60.0},
        {"C>85", "\u00B0C", {}, 85.0},
        {"v<4,5", "V", 4.5, {}},
    };
    for (const auto &c : good) {
        const AlarmLimit limit = limitOf(c.option);
        EXPECT_EQ(limit.quantity, c.quantity) << c.option;
        if (c.low) {
            ASSERT_TRUE(limit.low) << c.option;
            EXPECT_DOUBLE_EQ(*limit.low, *c.low) << c.option;
        }
        if (c.high) {
            ASSERT_TRUE(limit.high) << c.option;
            EXPECT_DOUBLE_EQ(*limit.high, *c.high) << c.option;
        }
        EXPECT_EQ(limit.deadbandPercent, 1.0);
    }
    for (const char *bad : {"V=3", "W<3", "V<", "V<abc", "V<3 A", "%<5k", "<3"}) {
        std::vector<AlarmLimit> limits;
        std::string error;
        EXPECT_FALSE(addAlarmOption(bad, limits, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
        EXPECT_TRUE(limits.empty()) << bad;
    }
    std::vector<AlarmLimit> crossed;
    std::string error;
    ASSERT_TRUE(addAlarmOption("V>3", crossed, error));
    EXPECT_FALSE(addAlarmOption("V<4", crossed, error)) << "a low bound above the high one";
    EXPECT_NE(error.find("not below"), std::string::npos) << error;
    EXPECT_FALSE(crossed.front().low) << "the limit stays as it was";

    EXPECT_EQ(limitText(limitOf("V<3.0")), "V < 3 V");
    EXPECT_EQ(limitText(limitOf("A>200m")), "A > 200 mA");
}

TEST(AlarmJson, EventsAndStatesFieldByField)
{
    Rig rig({limitOf("A>0.2")});
    rig.frame(overloadFrame(functionCodeValue(FunctionCode::Milliampere), 1));
    rig.monitor.acknowledgeAll(rig.clock.ms + 10);
    ASSERT_EQ(rig.log.events.size(), 2u);

    const QJsonObject raised =
        QJsonDocument::fromJson(QByteArray::fromStdString(alarmEventJson(rig.log.events[0])))
            .object();
    EXPECT_EQ(raised.value("event").toString(), "raised");
    EXPECT_EQ(raised.value("quantity").toString(), "A");
    EXPECT_EQ(raised.value("bound").toString(), "high");
    EXPECT_EQ(raised.value("limit").toDouble(), 0.2);
    EXPECT_TRUE(raised.value("value").isNull()) << "an overload has no value";
    EXPECT_EQ(raised.value("overload").toString(), "positive");
    EXPECT_EQ(raised.value("number").toInt(), 1);
    EXPECT_EQ(raised.value("from").toString(), "normal");
    EXPECT_EQ(raised.value("state").toString(), "active-unacknowledged");
    EXPECT_EQ(raised.value("utc_ms").toInteger(), rig.clock.ms);
    EXPECT_FALSE(raised.value("time").toString().isEmpty());

    const QJsonObject acked =
        QJsonDocument::fromJson(QByteArray::fromStdString(alarmEventJson(rig.log.events[1])))
            .object();
    EXPECT_EQ(acked.value("event").toString(), "acknowledged");
    EXPECT_EQ(acked.value("state").toString(), "active-acknowledged");
    EXPECT_EQ(acked.value("utc_ms").toInteger(), rig.clock.ms + 10);

    const QJsonObject state =
        QJsonDocument::fromJson(
            QByteArray::fromStdString(alarmStateJson(rig.monitor, rig.clock.ms)))
            .object();
    const QJsonArray alarms = state.value("alarms").toArray();
    ASSERT_EQ(alarms.size(), 1);
    const QJsonObject a = alarms[0].toObject();
    EXPECT_EQ(a.value("quantity").toString(), "A");
    EXPECT_TRUE(a.value("low").isNull());
    EXPECT_EQ(a.value("high").toDouble(), 0.2);
    EXPECT_EQ(a.value("deadband_percent").toDouble(), 1.0);
    EXPECT_EQ(a.value("state").toString(), "active-acknowledged");
    EXPECT_EQ(a.value("bound").toString(), "high");
    EXPECT_EQ(a.value("overload").toString(), "positive");
    EXPECT_EQ(a.value("number").toInt(), 1);

    EXPECT_EQ(alarmEventText(rig.log.events[0]),
              "A above 200.00 mA: overload (reading 1), alarm raised");
}

// -OL frames (the overload and the minus sign) lie beyond the low end: they
// raise the low bound's alarm, end a high one, and every text, event and
// state says which overload it was.
TEST(AlarmMonitor, ANegativeOverloadIsBeyondTheLowEndInEveryText)
{
    std::vector<AlarmLimit> limits;
    std::string error;
    ASSERT_TRUE(addAlarmOption("V<3.0", limits, error)) << error;
    ASSERT_TRUE(addAlarmOption("V>100", limits, error)) << error;
    Rig rig(limits);
    rig.frame(voltageFrame(12000, 1)); // 12.000 V
    rig.frame(kNegativeOverload);      // raises the low alarm
    rig.frame(kNegativeOverload);
    ASSERT_EQ(rig.log.events.size(), 1u);
    const AlarmEvent &low = rig.log.events[0];
    EXPECT_EQ(low.bound, AlarmBound::Low);
    EXPECT_EQ(low.number, 2);
    EXPECT_FALSE(low.value);
    EXPECT_EQ(alarmEventText(low), "V below 3.0000 V: negative overload (reading 2), alarm raised");
    const QJsonObject lowJson =
        QJsonDocument::fromJson(QByteArray::fromStdString(alarmEventJson(low))).object();
    EXPECT_EQ(lowJson.value("bound").toString(), "low");
    EXPECT_TRUE(lowJson.value("value").isNull());
    EXPECT_EQ(lowJson.value("overload").toString(), "negative");
    const QJsonObject lowState =
        QJsonDocument::fromJson(
            QByteArray::fromStdString(alarmStateJson(rig.monitor, rig.clock.ms)))
            .object()
            .value("alarms")
            .toArray()[0]
            .toObject();
    EXPECT_EQ(lowState.value("state").toString(), "active-unacknowledged");
    EXPECT_EQ(lowState.value("bound").toString(), "low");
    EXPECT_EQ(lowState.value("overload").toString(), "negative");
    EXPECT_EQ(lowState.value("number").toInt(), 3);

    // Back within, then beyond the high end: the other overload.
    rig.frame(voltageFrame(12000, 1));
    rig.frame(kPositiveOverload);
    ASSERT_EQ(rig.log.events.size(), 3u);
    EXPECT_EQ(rig.log.texts[1], "cleared active-unacknowledged->cleared-unacknowledged");
    const AlarmEvent &high = rig.log.events[2];
    EXPECT_EQ(high.bound, AlarmBound::High);
    EXPECT_EQ(alarmEventText(high), "V above 100.00 V: overload (reading 5), alarm raised");
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(alarmEventJson(high)))
                  .object()
                  .value("overload")
                  .toString(),
              "positive");
    // A reading with a value: no overload, as before.
    EXPECT_FALSE(
        QJsonDocument::fromJson(QByteArray::fromStdString(alarmEventJson(rig.log.events[1])))
            .object()
            .value("overload")
            .toBool(true));
}

} // namespace
} // namespace ampertrace
