// The command line of `ampertrace-cli record`.
#include "recorder/record_options.h"

#include <gtest/gtest.h>

namespace ampertrace
{
namespace
{

TEST(RecordOptions, CommandLines)
{
    struct Case {
        std::vector<std::string> args;
        bool valid;
        std::string port;
        std::string jsonl;
        std::string csv;
        long long count;
        bool journal;
        bool simulated;
    } cases[] = {
        {{}, true, "", "-", "", 0, true, false},
        {{"/dev/ttyUSB0", "--csv", "a.csv"}, true, "/dev/ttyUSB0", "", "a.csv", 0, true, false},
        {{"COM3", "--jsonl", "-", "--csv", "b.csv", "--count", "10"},
         true,
         "COM3",
         "-",
         "b.csv",
         10,
         true,
         false},
        {{"--virtual", "--no-journal"}, true, "", "-", "", 0, false, true},
        {{"--virtual", "COM3"}, false, "", "", "", 0, true, false},
        {{"--count", "0"}, false, "", "", "", 0, true, false},
        {{"--count", "ten"}, false, "", "", "", 0, true, false},
        {{"--duration", "-5"}, false, "", "", "", 0, true, false},
        {{"--duration", "nan"}, false, "", "", "", 0, true, false},
        {{"--csv"}, false, "", "", "", 0, true, false},
        {{"--jsonl", "x", "--csv", "x"}, false, "", "", "", 0, true, false},
        {{"COM1", "COM2"}, false, "", "", "", 0, true, false},
        {{"--bogus"}, false, "", "", "", 0, true, false},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const auto &a : c.args)
            line += a + ' ';
        SCOPED_TRACE(line);
        RecordOptions options;
        std::string error;
        ASSERT_EQ(parseRecordOptions(c.args, options, error), c.valid) << error;
        if (!c.valid) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(options.port, c.port);
        EXPECT_EQ(options.jsonlPath, c.jsonl);
        EXPECT_EQ(options.csvPath, c.csv);
        EXPECT_EQ(options.count.value_or(0), c.count);
        EXPECT_EQ(options.journal, c.journal);
        EXPECT_EQ(options.virtualMeter, c.simulated);
    }
    RecordOptions timed;
    std::string error;
    ASSERT_TRUE(parseRecordOptions({"--duration", "2.5"}, timed, error));
    EXPECT_EQ(timed.durationSeconds, 2.5);
}

TEST(RecordOptions, KeepingDaysAndAppending)
{
    RecordOptions plain;
    std::string error;
    ASSERT_TRUE(parseRecordOptions({}, plain, error));
    EXPECT_EQ(plain.journalKeepDays, 30) << "as the program";
    EXPECT_FALSE(plain.append);

    RecordOptions given;
    ASSERT_TRUE(parseRecordOptions({"--journal-keep-days", "0", "--append"}, given, error));
    EXPECT_EQ(given.journalKeepDays, 0);
    EXPECT_TRUE(given.append);
    for (const char *days : {"-1", "soon", "1e3"}) {
        RecordOptions refused;
        EXPECT_FALSE(parseRecordOptions({"--journal-keep-days", days}, refused, error)) << days;
        EXPECT_NE(error.find("--journal-keep-days"), std::string::npos);
    }
}

TEST(RecordOptions, AlarmsMergePerQuantityAndTheCommandIsSplitWithoutAShell)
{
    RecordOptions options;
    std::string error;
    ASSERT_TRUE(parseRecordOptions({"--alarm", "V<3.0", "--alarm", "A>200m", "--alarm", "V > 4.2",
                                    "--alarm-deadband", "2.5", "--on-alarm",
                                    R"(/usr/bin/logger -t "meter alarm" """quoted""" $HOME;x)"},
                                   options, error))
        << error;
    ASSERT_EQ(options.alarms.size(), 2u) << "two bounds of V are one limit";
    EXPECT_EQ(options.alarms[0].quantity, "V");
    EXPECT_EQ(options.alarms[0].low, 3.0);
    EXPECT_EQ(options.alarms[0].high, 4.2);
    EXPECT_EQ(options.alarms[1].quantity, "A");
    EXPECT_EQ(options.alarms[1].high, 0.2);
    for (const AlarmLimit &limit : options.alarms)
        EXPECT_EQ(limit.deadbandPercent, 2.5) << "the deadband of every limit";
    const std::vector<std::string> command{"/usr/bin/logger", "-t", "meter alarm", "\"quoted\"",
                                           "$HOME;x"};
    EXPECT_EQ(options.onAlarm, command) << "nothing a shell would expand";
    EXPECT_EQ(options.onAlarmTimeLimit, kOnAlarmTimeLimit);

    RecordOptions plain;
    ASSERT_TRUE(parseRecordOptions({"--alarm", "ohm>10k"}, plain, error)) << error;
    ASSERT_EQ(plain.alarms.size(), 1u);
    EXPECT_EQ(plain.alarms[0].deadbandPercent, AlarmLimit::kDefaultDeadbandPercent);
    EXPECT_TRUE(plain.onAlarm.empty());
}

TEST(RecordOptions, AlarmOptionsThatCannotBeUsedAreRefusedWithTheReason)
{
    const struct {
        std::vector<std::string> args;
        const char *errorHas;
    } cases[] = {
        {{"--alarm"}, "--alarm needs a value"},
        {{"--alarm", ""}, "--alarm needs a value"},
        {{"--alarm", "W<3"}, "unknown quantity \"W\""},
        {{"--alarm", "V=3"}, "quantity, < or >, and a bound"},
        {{"--alarm", "V<three"}, "\"three\" is not a value in V"},
        {{"--alarm", "V>4", "--alarm", "V<5"}, "is not below its high bound"},
        {{"--alarm", "V<3", "--alarm-deadband", "101"}, "from 0 to 100, not \"101\""},
        {{"--alarm", "V<3", "--alarm-deadband", "-1"}, "from 0 to 100"},
        {{"--alarm", "V<3", "--alarm-deadband", "nan"}, "from 0 to 100"},
        {{"--alarm", "V<3", "--alarm-deadband", "5%"}, "from 0 to 100"},
        {{"--alarm", "V<3", "--alarm-deadband"}, "--alarm-deadband needs a value"},
        {{"--alarm-deadband", "5"}, "--alarm-deadband needs at least one --alarm"},
        {{"--on-alarm", "notify"}, "--on-alarm needs at least one --alarm"},
        {{"--alarm", "V<3", "--on-alarm", ""}, "--on-alarm needs a value"},
        {{"--alarm", "V<3", "--on-alarm", "\"\" "}, "--on-alarm needs a command"},
    };
    for (const auto &c : cases) {
        std::string line;
        for (const std::string &arg : c.args)
            line += arg + ' ';
        SCOPED_TRACE(line);
        RecordOptions options;
        std::string error;
        EXPECT_FALSE(parseRecordOptions(c.args, options, error));
        EXPECT_NE(error.find(c.errorHas), std::string::npos) << error;
    }
}

} // namespace
} // namespace ampertrace
