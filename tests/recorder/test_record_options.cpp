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

} // namespace
} // namespace ampertrace
