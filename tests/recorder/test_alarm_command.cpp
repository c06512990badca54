// The command run for each alarm event, with a short time limit: one at a
// time and in order, with the event on its standard input; what cannot
// start, fails, is ended by a signal or runs over its limit is told and the
// next one still runs; too many waiting, and the end of the recording.
#include "recorder/alarm_command.h"
#include "tests/support/event_wait.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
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
        // Whatever a command started and a failed test left running goes.
        for (const pid_t pid : m_started)
            if (alive(pid))
                ::kill(pid, SIGKILL);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // Whether process `pid` still runs (a zombie waiting for its parent does not).
    static bool alive(pid_t pid)
    {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        if (!std::getline(stat, text))
            return false;
        const std::size_t end = text.rfind(')');
        return end != std::string::npos && end + 2 < text.size() && text[end + 2] != 'Z' &&
               text[end + 2] != 'X';
    }

    // The process ids a command's processes wrote into `path`, one a line;
    // waits until `count` are there.
    std::vector<pid_t> startedIn(const std::string &path, std::size_t count)
    {
        std::vector<pid_t> pids;
        testing::waitUntil(
            [&] {
                pids.clear();
                std::istringstream lines(testing::readFile(path));
                for (std::string line; std::getline(lines, line);)
                    if (!line.empty())
                        pids.push_back(static_cast<pid_t>(std::stol(line)));
                return pids.size() >= count;
            },
            5000);
        m_started.insert(m_started.end(), pids.begin(), pids.end());
        return pids;
    }

    // Whether every one of `pids` has ended within `ms`.
    static bool allEnded(const std::vector<pid_t> &pids, int ms)
    {
        return testing::waitUntil(
            [&] {
                for (const pid_t pid : pids)
                    if (alive(pid))
                        return false;
                return true;
            },
            ms);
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
    std::vector<pid_t> m_started;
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

// A command runs in a process group of its own, and the whole group is
// ended: what `sh -c` started goes with it, whether the shell is still
// there at the time limit, ended at SIGTERM while its children ignore it, or
// long gone with its children left running.
TEST_F(AlarmCommandTest, EveryProcessACommandStartedEndsAtItsTimeLimit)
{
    const struct {
        const char *what;
        const char *script; // $0: the file its processes write their ids into
        std::size_t processes;
        const char *told;
    } cases[] = {
        {"a shell waiting for two children",
         "sleep 100 & echo $! >> \"$0\"; sleep 100 & echo $! >> \"$0\"; echo $$ >> \"$0\"; wait", 3,
         "sh did not end within 0.3 s and was ended (V raised at reading 7)"},
        {"a child that ignores SIGTERM outlives its shell",
         "(trap '' TERM; exec sleep 100) & echo $! >> \"$0\"; echo $$ >> \"$0\"; exec sleep 100", 2,
         "sh did not end within 0.3 s and was ended (V raised at reading 7)"},
        {"a shell that ended at once, its child left running", "sleep 100 & echo $! >> \"$0\"", 1,
         "sh left processes running past 0.3 s; they were ended (V raised at reading 7)"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        m_told.clear();
        const std::string pids = file(("pids-" + std::to_string(++n)).c_str());
        auto runner = command({"sh", "-c", c.script, pids});
        runner->run("{}\n", "V raised at reading 7");
        const std::vector<pid_t> started = startedIn(pids, c.processes);
        ASSERT_EQ(started.size(), c.processes);
        EXPECT_TRUE(allEnded(started, 3000)) << "each process of the command ended";
        ASSERT_TRUE(ranAll(*runner));
        ASSERT_EQ(m_told.size(), 1u);
        EXPECT_EQ(m_told[0], std::string("--on-alarm ") + c.told);
    }
}

// The end of the recording, and the runner going away, end every process
// its commands started: the one running and what earlier ones left behind.
TEST_F(AlarmCommandTest, TheEndEndsEveryProcessOfTheCommands)
{
    const std::string left = file("left.pids");
    const std::string running = file("running.pids");
    auto runner = std::make_unique<AlarmCommand>(
        std::vector<std::string>{"sh", "-c", "sleep 100 & echo $! >> \"$0\"", left},
        [this](const std::string &line) { m_told.push_back(line); }, 30s, kShortKill);
    runner->run("{}\n", "V raised at reading 3");
    const std::vector<pid_t> leftBehind = startedIn(left, 1);
    ASSERT_TRUE(ranAll(*runner));
    EXPECT_TRUE(alive(leftBehind[0])) << "within its time limit it may go on";

    auto hanging = std::make_unique<AlarmCommand>(
        std::vector<std::string>{"sh", "-c", "sleep 100 & echo $! >> \"$0\"; wait", running},
        [this](const std::string &line) { m_told.push_back(line); }, 30s, kShortKill);
    hanging->run("{}\n", "V cleared at reading 4");
    const std::vector<pid_t> child = startedIn(running, 1);

    runner->finish(100ms);
    EXPECT_FALSE(alive(leftBehind[0])) << "ended as the recording ended";
    hanging->finish(100ms);
    EXPECT_FALSE(alive(child[0])) << "the running command's child too";
    EXPECT_EQ(m_told.back(),
              "--on-alarm sh was ended as the recording ended (V cleared at reading 4)");

    // A runner that goes away without finishing takes them along as well.
    const std::string more = file("more.pids");
    auto dropped = std::make_unique<AlarmCommand>(
        std::vector<std::string>{"sh", "-c", "sleep 100 & echo $! >> \"$0\"; wait", more},
        [](const std::string &) {}, 30s, kShortKill);
    dropped->run("{}\n", "V raised at reading 5");
    const std::vector<pid_t> orphan = startedIn(more, 1);
    dropped.reset();
    EXPECT_TRUE(allEnded(orphan, 3000));
}

} // namespace
} // namespace ampertrace
