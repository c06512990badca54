// The exit on its own: closing the port and the graph window, the question,
// the save dialog and the report, with the answers given by the test.
#include "app/shutdown_sequence.h"
#include "log/log_writers.h"
#include "tests/support/fake_serial_control.h"
#include "tests/support/frame_records.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ampertrace
{
namespace
{

namespace fs = std::filesystem;
using Outcome = ShutdownSequence::Outcome;

// A save dialog that gives the queued answers in turn (none: cancelled).
class QueuedDialog : public SavePathPrompt
{
public:
    std::optional<std::string> askSavePath(const std::string &filter) override
    {
        filters.push_back(filter);
        if (answers.empty())
            return std::nullopt;
        std::optional<std::string> answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> filters;
};

class ScriptedPrompts : public ExitPrompts
{
public:
    bool askSaveData() override
    {
        ++questions;
        return answerYes;
    }
    void tellReportNotWritten(const std::string &reason) override { told.push_back(reason); }
    bool answerYes = true;
    int questions = 0;
    std::vector<std::string> told;
};

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Shutdown : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() /
                 ("ampertrace-shutdown-" +
                  std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        comm.setDevicePath("/dev/ttyUSB0");
        comm.setPortOpen(true);
    }
    void TearDown() override { fs::remove_all(folder); }

    Outcome runExit()
    {
        ShutdownSequence sequence({comm, log, dialog, prompts, clock, [this] { ++graphClosings; }});
        const Outcome outcome = sequence.run();
        savedPath = sequence.savedPath();
        return outcome;
    }

    fs::path folder;
    testing::FakeSerialControl comm;
    ReadingLog log;
    QueuedDialog dialog;
    ScriptedPrompts prompts;
    FixedStampClock clock{{"2024-05-03", "14:07:09"}};
    int graphClosings = 0;
    std::string savedPath;
};

TEST_F(Shutdown, AnEmptyLogEndsWithoutAQuestion)
{
    EXPECT_EQ(runExit(), Outcome::NothingToSave);
    EXPECT_FALSE(comm.portOpen());
    EXPECT_EQ(graphClosings, 1);
    EXPECT_EQ(prompts.questions, 0);
    EXPECT_TRUE(dialog.filters.empty());
}

TEST_F(Shutdown, NoWritesNothing)
{
    testing::fillVoltageLog(log, 5);
    prompts.answerYes = false;
    dialog.answers = {(folder / "never.txt").string()};
    EXPECT_EQ(runExit(), Outcome::Declined);
    EXPECT_FALSE(comm.portOpen());
    EXPECT_EQ(graphClosings, 1);
    EXPECT_EQ(prompts.questions, 1);
    EXPECT_TRUE(dialog.filters.empty());
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(Shutdown, YesAndACancelledDialogWritesNothing)
{
    testing::fillVoltageLog(log, 5);
    EXPECT_EQ(runExit(), Outcome::Cancelled);
    EXPECT_EQ(dialog.filters, std::vector<std::string>{"text files (*.txt)|*.txt"});
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(Shutdown, YesAndAFileWritesTheDataReport)
{
    testing::fillVoltageLog(log, 37);
    const fs::path target = folder / "readings.txt";
    dialog.answers = {target.string()};
    EXPECT_EQ(runExit(), Outcome::Saved);
    EXPECT_EQ(savedPath, target.string());
    EXPECT_TRUE(prompts.told.empty());
    const std::string written = readFile(target);
    EXPECT_EQ(written, textReportContent(log, kDataReportTitle, clock.now()));
    EXPECT_TRUE(written.starts_with("Ampertrace Data Report"));
}

// Mended fault: a report that cannot be written is said so with the system's
// reason, and the dialog comes again, so the log is never lost without a word.
TEST_F(Shutdown, AReportThatCannotBeWrittenIsToldAndTheDialogComesAgain)
{
    testing::fillVoltageLog(log, 3);
    const fs::path vanished = folder / "gone" / "readings.txt"; // folder removed meanwhile
    const fs::path aFolder = folder;                            // a folder, not a file
    const fs::path good = folder / "second-try.txt";

    struct Case {
        std::deque<std::optional<std::string>> answers;
        Outcome outcome;
        std::size_t told;
        std::vector<std::string> reasons;
    };
    const std::vector<Case> cases = {
        {{vanished.string()}, Outcome::Cancelled, 1, {"No such file or directory"}},
        {{vanished.string(), aFolder.string()}, Outcome::Cancelled, 2, {"No such", "folder"}},
        {{vanished.string(), good.string()}, Outcome::Saved, 1, {vanished.string()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answers.size());
        fs::remove(good);
        prompts.told.clear();
        dialog.filters.clear();
        dialog.answers = c.answers;
        comm.setPortOpen(true);
        EXPECT_EQ(runExit(), c.outcome);
        ASSERT_EQ(prompts.told.size(), c.told);
        EXPECT_EQ(dialog.filters.size(), c.told + 1); // asked again after each failure
        for (std::size_t i = 0; i < c.reasons.size() && i < c.told; ++i)
            EXPECT_NE(prompts.told[i].find(c.reasons[i]), std::string::npos) << prompts.told[i];
        EXPECT_EQ(fs::exists(good), c.outcome == Outcome::Saved);
    }
}

TEST_F(Shutdown, NoGraphWindowYetIsFine)
{
    ShutdownSequence sequence({comm, log, dialog, prompts, clock, {}});
    EXPECT_EQ(sequence.run(), Outcome::NothingToSave);
    EXPECT_FALSE(comm.portOpen());
}

} // namespace
} // namespace ampertrace
