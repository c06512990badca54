// An alarm's event read back from its JSON as the journal keeps it: every
// event the monitor tells reads back as it was, other writings of the same
// object are read, and a text that is no such object gives none.
#include "alarm/alarm_json.h"
#include "alarm/alarm_limit.h"
#include "tests/support/frame_records.h"
#include "tests/support/monitor_rig.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ampertrace
{
namespace
{

using testing::MonitorRig;

std::vector<AlarmLimit> alarmLimits(const std::vector<const char *> &options)
{
    std::vector<AlarmLimit> limits;
    for (const char *option : options) {
        std::string error;
        EXPECT_TRUE(addAlarmOption(option, limits, error)) << option << ": " << error;
    }
    return limits;
}

void expectSameEvent(const AlarmEvent &read, const AlarmEvent &told)
{
    EXPECT_EQ(read.kind, told.kind);
    EXPECT_EQ(read.utcMs, told.utcMs);
    EXPECT_EQ(read.number, told.number);
    EXPECT_EQ(read.quantity, told.quantity);
    EXPECT_EQ(read.bound, told.bound);
    EXPECT_EQ(read.limit, told.limit) << "exactly: the writer's shortest text reads back";
    EXPECT_EQ(read.value, told.value);
    EXPECT_EQ(read.overload, told.overload);
    EXPECT_EQ(read.from, told.from);
    EXPECT_EQ(read.to, told.to);
    EXPECT_EQ(alarmEventText(read), alarmEventText(told));
}

TEST(AlarmEventJson, EveryEventTheMonitorTellsReadsBackAsItWas)
{
    // Volts below 1 V and above 1.5 V, a current above 200 mA: raised,
    // acknowledged while active and once cleared, cleared, an overload, and
    // values of another range than the limit's.
    MonitorRig rig(alarmLimits({"V<1.0", "V>1.5", "A>200m"}));
    rig.frame(testing::voltageFrame(12000));    // 1.2000 V
    rig.frame(testing::voltageFrame(15000, 4)); // 150.00 mV: low, raised
    rig.monitor.acknowledgeAll(rig.clock.ms + 100);
    rig.frame(testing::voltageFrame(12000));                                        // cleared
    rig.frame(testing::overloadFrame(functionCodeValue(FunctionCode::Voltage), 0)); // high, raised
    rig.frame(testing::voltageFrame(12000)); // cleared, not acknowledged
    rig.monitor.acknowledgeAll(rig.clock.ms + 100);
    rig.frame(testing::overloadFrame(functionCodeValue(FunctionCode::Milliampere), 1));
    rig.frame(testing::voltageFrame(12000));
    rig.frame(testing::voltageOverloadFrame(12022, 1, true)); // -OL: low, raised
    ASSERT_EQ(rig.events.size(), 8u);
    EXPECT_EQ(rig.events[7].overload, Overload::Negative);
    EXPECT_EQ(rig.events[7].bound, AlarmBound::Low);

    for (const AlarmEvent &told : rig.events) {
        const std::string json = alarmEventJson(told);
        const std::optional<AlarmEvent> read = parseAlarmEventJson(json);
        ASSERT_TRUE(read) << json;
        expectSameEvent(*read, told);
    }
    EXPECT_FALSE(parseAlarmEventJson(alarmEventJson(rig.events[3]))->value) << "an overload";
    EXPECT_EQ(parseAlarmEventJson(alarmEventJson(rig.events[7]))->overload, Overload::Negative);
    EXPECT_EQ(parseAlarmEventJson(alarmEventJson(rig.events[1]))->to, AlarmState::Acknowledged);
}

TEST(AlarmEventJson, OtherWritingsOfTheSameObjectAreRead)
{
    // Spaces and lines between the tokens, fields in another order, without
    // the optional ones.
    const std::optional<AlarmEvent> spaced = parseAlarmEventJson(
        " {\n \"state\" : \"active-unacknowledged\", \"value\" : 0.9 ,\"limit\":1,"
        "\"bound\":\"low\",\"quantity\":\"V\",\"number\":12,\"event\":\"raised\"}\t");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(alarmEventText(*spaced), "V below 1.0000 V: 900.00 mV (reading 12), alarm raised");
    EXPECT_EQ(spaced->from, AlarmState::Normal);
    EXPECT_EQ(spaced->utcMs, 0);

    // The unit escaped, exponents, fields it does not know.
    const std::optional<AlarmEvent> ohms = parseAlarmEventJson(
        "{\"event\":\"cleared\",\"number\":3,\"quantity\":\"\\u03a9\",\"bound\":\"high\","
        "\"limit\":1E4,\"value\":9.8e3,\"state\":\"normal\",\"from\":\"active-acknowledged\","
        "\"note\":\"later\",\"utc_ms\":1774900000123}");
    ASSERT_TRUE(ohms);
    EXPECT_EQ(ohms->quantity, "\u03A9");
    EXPECT_EQ(ohms->limit, 1e4);
    EXPECT_EQ(ohms->value, 9.8e3);
    EXPECT_EQ(ohms->from, AlarmState::Acknowledged);
    EXPECT_EQ(ohms->utcMs, 1774900000123);

    // A surrogate pair is one character; a negative limit; an overload.
    const std::optional<AlarmEvent> pair = parseAlarmEventJson(
        "{\"event\":\"raised\",\"number\":1,\"quantity\":\"\\ud83d\\ude00\",\"bound\":\"high\","
        "\"limit\":-0.5,\"value\":null,\"state\":\"active-unacknowledged\"}");
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->quantity, "\xF0\x9F\x98\x80");
    EXPECT_EQ(pair->limit, -0.5);
    EXPECT_FALSE(pair->value);
    EXPECT_EQ(pair->overload, Overload::Positive) << "an overload that names none: OL";

    // Journals of before -OL was told apart: true for the meter's OL.
    const char *older = "{\"event\":\"raised\",\"number\":4,\"quantity\":\"V\",\"bound\":"
                        "\"high\",\"limit\":1.5,\"value\":null,\"overload\":true,"
                        "\"state\":\"active-unacknowledged\"}";
    ASSERT_TRUE(parseAlarmEventJson(older));
    EXPECT_EQ(alarmEventText(*parseAlarmEventJson(older)),
              "V above 1.5000 V: overload (reading 4), alarm raised");
}

TEST(AlarmEventJson, DetailsThatAreNotAnAlarmsObjectGiveNone)
{
    MonitorRig rig(alarmLimits({"V<1.0"}));
    rig.frame(testing::voltageFrame(9000)); // 0.9000 V: raised
    ASSERT_EQ(rig.events.size(), 1u);
    const std::string good = alarmEventJson(rig.events.front());
    const auto replaced = [&](const std::string &from, const std::string &to) {
        std::string s = good;
        const std::size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"empty", ""},
        {"spaces", "   "},
        {"not an object", "[1,2]"},
        {"a text", "\"raised\""},
        {"an empty object", "{}"},
        {"cut short", good.substr(0, good.size() / 2)},
        {"without its closing brace", good.substr(0, good.size() - 1)},
        {"something after it", good + "x"},
        {"two objects", good + good},
        {"a comma too many", replaced("}", ",}")},
        {"an unknown kind of event", replaced("\"raised\"", "\"snoozed\"")},
        {"an unknown bound", replaced("\"low\"", "\"middle\"")},
        {"an unknown state", replaced("\"active-unacknowledged\"", "\"active\"")},
        {"an unknown state it came from", replaced("\"from\":\"normal\"", "\"from\":7")},
        {"the number as text", replaced("\"number\":1", "\"number\":\"1\"")},
        {"a number with a fraction", replaced("\"number\":1", "\"number\":1.5")},
        {"a number beyond its range", replaced("\"number\":1", "\"number\":99999999999")},
        {"the limit as text", replaced("\"limit\":1", "\"limit\":\"1\"")},
        {"the limit not a number", replaced("\"limit\":1", "\"limit\":NaN")},
        {"the limit too large for a double", replaced("\"limit\":1", "\"limit\":1e999")},
        {"a leading zero", replaced("\"limit\":1", "\"limit\":01")},
        {"a plus sign", replaced("\"limit\":1", "\"limit\":+1")},
        {"a point without digits", replaced("\"limit\":1", "\"limit\":1.")},
        {"the value as a truth", replaced("\"value\":0.9", "\"value\":true")},
        {"no value at all", replaced(",\"value\":0.9", "")},
        {"no quantity", replaced(",\"quantity\":\"V\"", "")},
        {"an empty quantity", replaced("\"quantity\":\"V\"", "\"quantity\":\"\"")},
        {"a field twice", replaced("\"bound\":\"low\"", "\"bound\":\"low\",\"bound\":\"high\"")},
        {"an unknown escape", replaced("\"quantity\":\"V\"", "\"quantity\":\"\\q\"")},
        {"a short unicode escape", replaced("\"quantity\":\"V\"", "\"quantity\":\"\\u03\"")},
        {"half a surrogate pair", replaced("\"quantity\":\"V\"", "\"quantity\":\"\\ud83d\"")},
        {"a control character in a text", replaced("\"quantity\":\"V\"", "\"quantity\":\"V\n\"")},
        {"a text without its end", good.substr(0, good.find("\"V\"") + 2)},
        {"a misspelt word", replaced("\"overload\":false", "\"overload\":fals")},
        {"an overload of no known end", replaced("\"overload\":false", "\"overload\":\"up\"")},
        {"a nested object", replaced("\"value\":0.9", "\"value\":{\"v\":0.9}")},
    };
    for (const auto &[what, json] : bad)
        EXPECT_FALSE(parseAlarmEventJson(json)) << what << ": " << json;
    // Every cut of a good detail is either read whole or left out.
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(parseAlarmEventJson(good.substr(0, n))) << n;
    EXPECT_TRUE(parseAlarmEventJson(good));
}

} // namespace
} // namespace ampertrace
