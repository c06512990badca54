// The command run for each alarm event, with a short time limit: one at a
// time and in order, with the event on its standard input; what cannot
// start, fails, is ended by a signal or runs over its limit is told and the
// next one still runs; too many waiting, and the end of the recording.
#include "recorder/alarm_command.h"
#include "tests/support/event_wait.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace ampertrace
{
namespace
{

using namespace std::chrono_literals;

constexpr auto kShortLimit = 300ms;
constexpr auto kShortKill = 300ms;

class AlarmCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = testing::makeTempFolder("ampertrace-alarm-command");
        ASSERT_FALSE(m_folder.empty());
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::unique_ptr<AlarmCommand> command(std::vector<std::string> words)
    {
        return std::make_unique<AlarmCommand>(
            std::move(words), [this](const std::string &line) { m_told.push_back(line); },
            kShortLimit, kShortKill);
    }

    // Runs the event loop until the command has nothing left to do.
    static bool ranAll(const AlarmCommand &runner)
    {
        return testing::waitUntil([&] { return runner.idle(); }, 10000);
    }

    std::string file(const char *name) const { return (m_folder / name).string(); }

    std::filesystem::path m_folder;
    std::vector<std::string> m_told;
};

TEST_F(AlarmCommandTest, CommandsRunOneAtATimeInOrderWithTheEventOnTheirInput)
{
    // Each run marks its start and end around its input: runs that overlap
    // would interleave the marks.
    const std::string log = file("runs.log");
    auto runner =
        command({"sh", "-c", "echo start >> \"$0\"; cat >> \"$0\"; echo end >> \"$0\"", log});
    for (const char *input : {"{\"n\":1}\n", "{\"n\":2}\n", "{\"n\":3}\n"})
        runner->run(input, "V raised at reading 1");
    EXPECT_FALSE(runner->idle()) << "started from the event loop, not at once";
    ASSERT_TRUE(ranAll(*runner));
    EXPECT_EQ(testing::readFile(log), "start\n{\"n\":1}\nend\nstart\n{\"n\":2}\nend\n"
                                      "start\n{\"n\":3}\nend\n");
    EXPECT_TRUE(m_told.empty()) << m_told.front();
}

TEST_F(AlarmCommandTest, AFailureIsToldAndTheNextCommandStillRuns)
{
    const std::string after = file("after.log");
    const struct {
        std::vector<std::string> words;
        const char *told;
    } cases[] = {
        {{(m_folder / "no-such-program").string()}, "could not be started: "},
        {{"sh", "-c", "exit 3"}, " exited with status 3 (V raised at reading 7)"},
        {{"sh", "-c", "kill -KILL $$"}, " was ended by a signal (V raised at reading 7)"},
        // Ends at SIGTERM.
        {{"sleep", "30"}, "sleep did not end within 0.3 s and was ended (V raised at reading 7)"},
        // Ignores SIGTERM: SIGKILL follows.
        {{"sh", "-c", "trap '' TERM; exec sleep 30"},
         "sh did not end within 0.3 s and was ended (V raised at reading 7)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.words.back());
        m_told.clear();
        auto runner = command(c.words);
        runner->run("{}\n", "V raised at reading 7");
        ASSERT_TRUE(ranAll(*runner));
        ASSERT_EQ(m_told.size(), 1u);
        EXPECT_EQ(m_told[0].rfind("--on-alarm " + c.words.front() + " ", 0), 0u) << m_told[0];
        EXPECT_NE(m_told[0].find(c.told), std::string::npos) << m_told[0];

        // The runner goes on with the next event.
        auto next = command({"sh", "-c", "cat >> \"$0\"", after});
        next->run("{\"next\":true}\n", "V cleared at reading 8");
        ASSERT_TRUE(ranAll(*next));
    }
    std::string everyNext;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        everyNext += "{\"next\":true}\n";
    EXPECT_EQ(testing::readFile(after), everyNext);
}

TEST_F(AlarmCommandTest, EventsBeyondTheWaitingRoomAreToldAndNotRun)
{
    const std::string log = file("runs.log");
    auto runner = command({"sh", "-c", "cat >> \"$0\"", log});
    const std::size_t offered = AlarmCommand::kMaxWaiting + 3;
    for (std::size_t n = 1; n <= offered; ++n)
        runner->run("{\"n\":" + std::to_string(n) + "}\n", "reading " + std::to_string(n));
    ASSERT_EQ(m_told.size(), 1u) << "told once, not for every event";
    EXPECT_NE(m_told[0].find("has " + std::to_string(AlarmCommand::kMaxWaiting) +
                             " events waiting already: not run for this one, nor for more until "
                             "there is room (reading " +
                             std::to_string(AlarmCommand::kMaxWaiting + 1) + ")"),
              std::string::npos)
        << m_told[0];
    ASSERT_TRUE(ranAll(*runner));
    runner->run("{\"n\":\"last\"}\n", "reading last");
    ASSERT_TRUE(ranAll(*runner));
    ASSERT_EQ(m_told.size(), 2u);
    EXPECT_EQ(m_told[1], "--on-alarm sh did not run for 3 events while too many waited");

    std::istringstream lines(testing::readFile(log));
    std::vector<std::string> ran;
    for (std::string line; std::getline(lines, line);)
        ran.push_back(line);
    ASSERT_EQ(ran.size(), AlarmCommand::kMaxWaiting + 1);
    EXPECT_EQ(ran.front(), "{\"n\":1}");
    EXPECT_EQ(ran[AlarmCommand::kMaxWaiting - 1],
              "{\"n\":" + std::to_string(AlarmCommand::kMaxWaiting) + "}");
    EXPECT_EQ(ran.back(), "{\"n\":\"last\"}");
}

TEST_F(AlarmCommandTest, TheEndWaitsForWhatIsLeftThenEndsIt)
{
    // A quick command and the one after it run before the end.
    const std::string log = file("runs.log");
    auto quick = command({"sh", "-c", "cat >> \"$0\"", log});
    quick->run("a\n", "first");
    quick->run("b\n", "second");
    quick->finish(5s);
    EXPECT_TRUE(quick->idle());
    EXPECT_EQ(testing::readFile(log), "a\nb\n");
    EXPECT_TRUE(m_told.empty());

    // One that hangs is ended when the end's wait runs out, and what waits
    // behind it is told as not run.
    auto hanging = command({"sleep", "30"});
    hanging->run("{}\n", "V raised at reading 3");
    hanging->run("{}\n", "V cleared at reading 4");
    hanging->finish(100ms);
    EXPECT_TRUE(hanging->idle());
    ASSERT_EQ(m_told.size(), 2u);
    EXPECT_EQ(m_told[0],
              "--on-alarm sleep was ended as the recording ended (V raised at reading 3)");
    EXPECT_EQ(m_told[1], "--on-alarm sleep did not run for 1 event: the recording ended");
}

} // namespace
} // namespace ampertrace
