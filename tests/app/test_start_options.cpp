// The program's command line and the display check, before any window exists.
#include "app/start_options.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ampertrace
{
namespace
{

using Action = StartOptions::Action;

struct ParseCase {
    std::vector<std::string> arguments;
    Action action;
    std::string port;
    bool virtualMeter;
    std::vector<std::string> toolkit;
};

TEST(StartOptions, CommandLines)
{
    const std::vector<ParseCase> cases = {
        {{}, Action::Run, "", true, {}},
        {{"/dev/ttyUSB1"}, Action::Run, "/dev/ttyUSB1", true, {}},
        {{"COM4", "--no-virtual-meter"}, Action::Run, "COM4", false, {}},
        {{"--no-virtual-meter"}, Action::Run, "", false, {}},
        {{"--help"}, Action::Help, "", true, {}},
        {{"-h"}, Action::Help, "", true, {}},
        {{"COM1", "--help", "--bogus"}, Action::Help, "COM1", true, {}},
        {{"--version"}, Action::Version, "", true, {}},
        {{"-v"}, Action::Version, "", true, {}},
        {{"--bogus"}, Action::Error, "", true, {}},
        {{"COM1", "COM2"}, Action::Error, "COM1", true, {}},
        {{"-platform"}, Action::Error, "", true, {"-platform"}},
        {{"--", "-odd-name"}, Action::Run, "-odd-name", true, {}},
        {{"-platform", "offscreen", "COM2"}, Action::Run, "COM2", true, {"-platform", "offscreen"}},
        {{"-style=fusion", "-reverse"}, Action::Run, "", true, {"-style=fusion", "-reverse"}},
    };
    for (const ParseCase &c : cases) {
        std::string line;
        for (const std::string &a : c.arguments)
            line += a + ' ';
        SCOPED_TRACE(line);
        const StartOptions options = parseStartOptions(c.arguments);
        EXPECT_EQ(options.action, c.action);
        if (c.action == Action::Error) {
            EXPECT_FALSE(options.error.empty());
            continue;
        }
        EXPECT_EQ(options.port, c.port);
        EXPECT_EQ(options.virtualMeter, c.virtualMeter);
        EXPECT_EQ(options.toolkitArguments, c.toolkit);
    }
}

TEST(StartOptions, HistoryTakesAnIdOrLastOrNothing)
{
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> history;
        std::string port;
    };
    const Case cases[] = {
        {{}, std::nullopt, ""},
        {{"--history"}, "last", ""},
        {{"--history", "last"}, "last", ""},
        {{"--history", "12"}, "12", ""},
        {{"--history", "/dev/ttyUSB0"}, "last", "/dev/ttyUSB0"},
        {{"--history", "COM3", "--journal", "/tmp/copy.db"}, "last", "COM3"},
        {{"/dev/ttyUSB1", "--history", "7"}, "7", "/dev/ttyUSB1"},
    };
    for (const Case &c : cases) {
        const StartOptions options = parseStartOptions(c.arguments);
        EXPECT_EQ(options.action, Action::Run);
        EXPECT_EQ(options.history, c.history);
        EXPECT_EQ(options.port, c.port);
    }
    EXPECT_NE(startUsageText().find("--history [ID|last]"), std::string::npos);
}

TEST(StartOptions, WithTheHistoryTheJournalGivenIsOnlyLookedAt)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string recorded; // empty: the usual journal
        std::string lookedAt; // empty: the one recorded into
    };
    const Case cases[] = {
        {{"--journal", "/tmp/j.db"}, "/tmp/j.db", ""},
        {{"--history", "--journal", "/tmp/copy.db"}, "", "/tmp/copy.db"},
        {{"--journal", "/tmp/copy.db", "--history", "12"}, "", "/tmp/copy.db"},
        {{"--history", "last", "--journal", "/tmp/copy.db", "--no-journal"}, "", "/tmp/copy.db"},
        {{"--history"}, "", ""},
    };
    for (const Case &c : cases) {
        const StartOptions options = parseStartOptions(c.arguments);
        ASSERT_EQ(options.action, Action::Run) << options.error;
        EXPECT_EQ(options.journalPath, c.recorded) << c.arguments.front();
        EXPECT_EQ(options.historyJournalPath, c.lookedAt) << c.arguments.front();
    }
    EXPECT_NE(startUsageText().find("the journal to look at, which is only"), std::string::npos);
}

struct JournalCase {
    std::vector<std::string> arguments;
    bool valid;
    bool journal;
    std::string path; // empty: the default place
    int keepDays;
};

TEST(StartOptions, JournalOptions)
{
    const std::vector<JournalCase> cases = {
        {{}, true, true, "", 30},
        {{"--journal", "/tmp/j.db"}, true, true, "/tmp/j.db", 30},
        {{"--no-journal"}, true, false, "", 30},
        {{"--journal-keep-days", "0"}, true, true, "", 0},
        {{"--journal-keep-days", "365", "COM3"}, true, true, "", 365},
        {{"--journal"}, false, true, "", 30},
        {{"--journal", ""}, false, true, "", 30},
        {{"--journal-keep-days", "-1"}, false, true, "", 30},
        {{"--journal-keep-days", "7d"}, false, true, "", 30},
        {{"--journal-keep-days"}, false, true, "", 30},
    };
    for (const JournalCase &c : cases) {
        std::string line;
        for (const std::string &a : c.arguments)
            line += a + ' ';
        SCOPED_TRACE(line);
        const StartOptions options = parseStartOptions(c.arguments);
        if (!c.valid) {
            EXPECT_EQ(options.action, Action::Error);
            continue;
        }
        EXPECT_EQ(options.action, Action::Run);
        EXPECT_EQ(options.journal, c.journal);
        EXPECT_EQ(options.journalPath, c.path);
        EXPECT_EQ(options.journalKeepDays, c.keepDays);
    }
    // A window made without a command line keeps no journal (tests never
    // touch the user's).
    EXPECT_FALSE(StartOptions{}.journal);
}

TEST(StartOptions, UsageNamesEveryOption)
{
    const std::string usage = startUsageText();
    for (const char *option : {"--help", "--version", "--no-virtual-meter", "--journal",
                               "--no-journal", "--journal-keep-days", "port"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

struct DisplayCase {
    std::map<std::string, std::string> environment;
    std::vector<std::string> toolkit;
    bool missing;
};

TEST(StartOptions, DisplayCheck)
{
    const std::vector<DisplayCase> cases = {
        {{}, {}, true},
        {{{"DISPLAY", ":0"}}, {}, false},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, {}, false},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, {}, false},
        {{{"QT_QPA_PLATFORM", "xcb"}}, {}, true},
        {{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":99"}}, {}, false},
        {{{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}}, {}, true},
        {{{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}}, {}, false},
        {{}, {"-platform", "offscreen"}, false},
        {{}, {"-platform=minimal"}, false},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, {"-platform", "xcb"}, true},
        {{}, {"-display", ":1"}, false},
    };
    for (const DisplayCase &c : cases) {
        std::string line;
        for (const auto &[name, value] : c.environment)
            line += name + '=' + value + ' ';
        for (const std::string &a : c.toolkit)
            line += a + ' ';
        SCOPED_TRACE(line);
        const std::string message = missingDisplayMessage(
            [&](const char *name) {
                const auto found = c.environment.find(name);
                return found == c.environment.end() ? std::string() : found->second;
            },
            c.toolkit);
        EXPECT_EQ(!message.empty(), c.missing);
        if (c.missing) {
            EXPECT_EQ(message.find('\n'), std::string::npos);
            EXPECT_NE(message.find("xvfb-run"), std::string::npos);
            EXPECT_NE(message.find("desktop session"), std::string::npos);
        }
    }
}

} // namespace
} // namespace ampertrace
