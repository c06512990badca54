// ampertrace-cli journal: the list as a terminal and a script see it, a
// session with its events (alarms among them), what a damaged journal still
// gives, simulated readings marked in every CSV and report, and the texts of
// its failures.
#include "alarm/alarm_json.h"
#include "cli/journal_commands.h"
#include "decoder/reading_json.h"
#include "journal/journal.h"
#include "log/exit_codes.h"
#include "log/log_writers.h"
#include "tests/journal/journal_test_support.h"
#include "tests/support/alarm_recording.h"
#include "tests/support/journal_damage.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ampertrace
{
namespace
{

using testing::nthFrame;
using testing::storeFrame;

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> fieldsOf(const std::string &line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');)
        fields.push_back(field);
    return fields;
}

class JournalCommand : public testing::JournalFolder
{
protected:
    struct Run {
        int status = -1;
        std::string out;
        std::string err;
    };

    Run run(std::vector<std::string> args, bool terminal = false)
    {
        args.push_back("--journal");
        args.push_back(journalPath().string());
        std::ostringstream out, err;
        Run result;
        result.status = runJournalCommand(args, out, err, m_clock, terminal);
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    // A writer as the program (or the recorder) makes one.
    std::unique_ptr<JournalWriter> writer(const char *source, bool simulated,
                                          const std::string &port = "/dev/ttyUSB0")
    {
        auto made = std::make_unique<JournalWriter>(
            journalPath(),
            [=] {
                return SessionInfo{port, simulated, source, "0.1.0", {}};
            },
            [this] { return m_now; });
        EXPECT_TRUE(made->start(30).status);
        return made;
    }

    // A session of `count` readings, ended cleanly.
    void recordSession(const char *source, bool simulated, int count, int first = 1)
    {
        auto w = writer(source, simulated);
        for (int n = 1; n <= count; ++n)
            storeFrame(*w, n, nthFrame(first + n), m_now + n);
        w->endCleanly();
    }

    FixedStampClock m_clock{StampText{"2026-12-13", "18:00:00"}};
    std::int64_t m_now = 1765648501000;
};

TEST_F(JournalCommand, TheListHasAHeaderOnATerminalAndSaysWhoRecordedEachSessionAndHowItStands)
{
    recordSession(kProgramSource, false, 3);
    {
        auto killed = writer(kRecorderSource, true, "/dev/pts/4");
        storeFrame(*killed, 1, nthFrame(9), m_now);
    } // gone without ending its session: its lock goes with it

    const Run onTerminal = run({"list"}, true);
    ASSERT_EQ(onTerminal.status, kExitOk) << onTerminal.err;
    const auto lines = linesOf(onTerminal.out);
    ASSERT_EQ(lines.size(), 3u) << onTerminal.out;
    EXPECT_EQ(fieldsOf(lines[0]), (std::vector<std::string>{"id", "start", "end", "readings",
                                                            "ended", "kind", "port", "source"}));
    const auto program = fieldsOf(lines[1]);
    const auto recorder = fieldsOf(lines[2]);
    ASSERT_EQ(program.size(), 8u);
    ASSERT_EQ(recorder.size(), 8u);
    EXPECT_EQ(program[3], "3");
    EXPECT_EQ(program[4], "clean");
    EXPECT_EQ(program[7], "program");
    EXPECT_EQ(recorder[2], "-");
    EXPECT_EQ(recorder[4], "interrupted") << "its recorder is gone: it will never end";
    EXPECT_EQ(recorder[5], "simulated");
    EXPECT_EQ(recorder[6], "/dev/pts/4");
    EXPECT_EQ(recorder[7], "recorder");

    const Run forAScript = run({"list"});
    EXPECT_EQ(linesOf(forAScript.out).size(), 2u) << "no header into a pipe or a file";
    EXPECT_EQ(forAScript.out, onTerminal.out.substr(lines[0].size() + 1));
    const Run json = run({"list", "--json"}, true);
    EXPECT_EQ(linesOf(json.out).size(), 2u);
    EXPECT_NE(json.out.find("\"ended\":\"interrupted\""), std::string::npos) << json.out;
}

TEST_F(JournalCommand, ShowGivesTheSessionWithThePortLostAndBack)
{
    auto w = writer(kRecorderSource, false);
    storeFrame(*w, 1, nthFrame(1), m_now);
    w->noteEvent("port-lost", "/dev/ttyUSB0: the device went away");
    m_now += 3200;
    w->noteEvent("port-back", "/dev/ttyUSB0 after 3.2 s");
    storeFrame(*w, 2, nthFrame(2), m_now);
    w->end(SessionEnd::Failed);

    const Run shown = run({"show", "last"});
    ASSERT_EQ(shown.status, kExitOk) << shown.err;
    const auto lines = linesOf(shown.out);
    EXPECT_NE(shown.out.find("source    recorder"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("(failed)"), std::string::npos) << shown.out;
    ASSERT_GE(lines.size(), 2u);
    const auto lost = fieldsOf(lines[lines.size() - 2]);
    const auto back = fieldsOf(lines.back());
    ASSERT_EQ(lost.size(), 3u) << shown.out;
    EXPECT_EQ(lost[1], "port-lost");
    EXPECT_EQ(lost[2], "/dev/ttyUSB0: the device went away");
    EXPECT_EQ(back[1], "port-back");
    EXPECT_EQ(back[2], "/dev/ttyUSB0 after 3.2 s");

    const Run json = run({"show", "1", "--json"});
    ASSERT_EQ(json.status, kExitOk);
    EXPECT_NE(json.out.find(",\"events\":[{\"at\":"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"kind\":\"port-back\",\"detail\":\"/dev/ttyUSB0 after 3.2 s\"}]}"),
              std::string::npos)
        << json.out;
    EXPECT_EQ(run({"show", "7"}).status, kExitFailure);
}

TEST_F(JournalCommand, ShowGivesAlarmsAsTextAndJsonKeepsTheirObjects)
{
    // Recorded as the recorder records: an alarm monitor attached to the
    // recording service; one more event whose detail is cut short.
    const std::string cutShort = "{\"event\":\"raised\",\"quantity\":\"V\",\"bou";
    std::vector<AlarmEvent> alarms;
    {
        testing::AlarmRecording rec(journalPath(), testing::alarmLimits({"V<1.0", "A>200m"}),
                                    m_now);
        rec.frame(testing::voltageFrame(12000)); // 1.2000 V
        rec.frame(testing::voltageFrame(9000));  // 0.9000 V: raised
        rec.acknowledge();
        rec.frame(testing::voltageFrame(12000)); // cleared
        rec.note(kAlarmEventKind, cutShort);
        rec.frame(testing::overloadFrame(functionCodeValue(FunctionCode::Milliampere), 1));
        alarms = rec.events;
    }
    ASSERT_EQ(alarms.size(), 4u);

    const Run shown = run({"show", "last"});
    ASSERT_EQ(shown.status, kExitOk) << shown.err;
    EXPECT_NE(shown.out.find("events    5\n"), std::string::npos) << shown.out;
    const auto lines = linesOf(shown.out);
    ASSERT_GE(lines.size(), 5u);
    const std::vector<std::string> texts = {
        "V below 1.0000 V: 900.00 mV (reading 2), alarm raised",
        "V below 1.0000 V: 900.00 mV (reading 2), alarm acknowledged, still active",
        "V below 1.0000 V: 1.2000 V (reading 3), alarm cleared",
        cutShort, // as it is: nothing of it is hidden
        "A above 200.00 mA: overload (reading 4), alarm raised",
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto fields = fieldsOf(lines[lines.size() - texts.size() + i]);
        ASSERT_EQ(fields.size(), 3u) << i;
        EXPECT_EQ(fields[1], "alarm") << i;
        EXPECT_EQ(fields[2], texts[i]) << i;
    }
    EXPECT_EQ(fieldsOf(lines[lines.size() - 5])[2], alarmEventText(alarms[0]));

    // --json keeps each alarm's object as its detail, as it was written.
    const Run json = run({"show", "last", "--json"});
    ASSERT_EQ(json.status, kExitOk) << json.err;
    for (const AlarmEvent &alarm : alarms)
        EXPECT_NE(
            json.out.find("\"kind\":\"alarm\",\"detail\":" + jsonString(alarmEventJson(alarm))),
            std::string::npos)
            << json.out;
    EXPECT_NE(json.out.find(jsonString(cutShort)), std::string::npos);
}

TEST_F(JournalCommand, ADamagedJournalGivesEverySessionItCanAndNamesTheOnesItCannot)
{
    recordSession(kProgramSource, false, 300, 0);
    recordSession(kProgramSource, false, 1500, 1000);
    recordSession(kProgramSource, false, 300, 5000);
    ASSERT_NE(testing::damageLeafPage(journalPath(), "records", 0.5), 0); // within session 2

    const Run listed = run({"list"});
    EXPECT_EQ(listed.status, kExitFailure) << "not everything could be read";
    const auto lines = linesOf(listed.out);
    ASSERT_EQ(lines.size(), 2u) << listed.out << listed.err;
    EXPECT_EQ(fieldsOf(lines[0])[0], "1");
    EXPECT_EQ(fieldsOf(lines[0])[3], "300");
    EXPECT_EQ(fieldsOf(lines[1])[0], "3");
    EXPECT_NE(listed.err.find("session 2 of " + journalPath().string() + " cannot be read"),
              std::string::npos)
        << listed.err;

    const Run whole = run({"export", "1", "--csv", "-"});
    EXPECT_EQ(whole.status, kExitOk) << whole.err;
    EXPECT_EQ(linesOf(whole.out).size(), 301u);
    EXPECT_EQ(run({"export", "last", "--jsonl", "-"}).out.empty(), false);

    const Run damaged = run({"export", "2", "--jsonl", "-"});
    EXPECT_EQ(damaged.status, kExitFailure);
    const auto readable = linesOf(damaged.out);
    EXPECT_GT(readable.size(), 1000u) << "before and after the damaged page";
    EXPECT_LT(readable.size(), 1500u);
    EXPECT_NE(readable.back().find("\"number\":1500,"), std::string::npos)
        << "read on past the damage to the end";
    EXPECT_NE(damaged.err.find("readings of session 2 after "), std::string::npos) << damaged.err;
    EXPECT_NE(damaged.err.find(" cannot be read: "), std::string::npos) << damaged.err;
}

TEST_F(JournalCommand, SimulatedReadingsAreMarkedInEveryCsvAndReport)
{
    recordSession(kRecorderSource, true, 4);
    recordSession(kRecorderSource, false, 4);
    std::string mark(kSimulatedMarkLine);
    for (const char *format : {"--csv", "--report"}) {
        SCOPED_TRACE(format);
        const Run simulated = run({"export", "1", format, "-"});
        const Run real = run({"export", "2", format, "-"});
        ASSERT_EQ(simulated.status, kExitOk) << simulated.err;
        ASSERT_EQ(real.status, kExitOk) << real.err;
        EXPECT_EQ(simulated.out.rfind(mark, 0), 0u) << "the mark comes first";
        EXPECT_EQ(real.out.find("SIMULATED"), std::string::npos);
        // Below the mark, the file as the program's writers make it: its title or header first.
        const std::string below = simulated.out.substr(mark.size());
        EXPECT_EQ(
            below.rfind(std::string(format) == "--csv" ? "\"NO.\"" : "Ampertrace Data Logger", 0),
            0u)
            << below;
        EXPECT_EQ(linesOf(simulated.out).size(), linesOf(real.out).size() + 1);
    }
}

TEST_F(JournalCommand, FailuresSayWhatIsWrongOnce)
{
    recordSession(kProgramSource, false, 2);
    const std::filesystem::path folder = journalPath().parent_path();

    std::ostringstream out, err;
    const int status = runJournalCommand({"list", "--journal", folder.string()}, out, err, m_clock);
    EXPECT_EQ(status, kExitFailure);
    EXPECT_EQ(err.str(), "ampertrace-cli journal: " + folder.string() +
                             " is a folder; give the journal's file, such as " +
                             (folder / "journal.db").string() + "\n");

    const Run intoAFolder = run({"export", "1", "--csv", folder.string()});
    EXPECT_EQ(intoAFolder.status, kExitFailure);
    const std::string &said = intoAFolder.err;
    EXPECT_NE(said.find("cannot write"), std::string::npos) << said;
    EXPECT_EQ(said.find("cannot write"), said.rfind("cannot write")) << "said once: " << said;
    EXPECT_NE(said.find(folder.string()), std::string::npos) << said;
}

} // namespace
} // namespace ampertrace
