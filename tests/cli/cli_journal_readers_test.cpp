// Every journal command that reads: the journal stays byte for byte as it
// was in either journal mode; a damaged session still gives its statistics
// and its plot, with what cannot be read named; spans that name no reading
// or run backwards, a folder given as the journal, the times of list and
// stats in one convention, and no toolkit warning without a runtime folder.
#include "cli/journal_commands.h"
#include "log/exit_codes.h"
#include "log/iso_time.h"
#include "log/stamp_clock.h"
#include "tests/history/history_test_support.h"
#include "tests/journal/journal_test_support.h"
#include "tests/support/journal_snapshot.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sstream>

namespace ampertrace
{
namespace
{

using testing::HistoryFolder;

constexpr std::int64_t kStart = 1774900000000;

struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

CommandRun journalCommand(const std::vector<std::string> &args)
{
    std::ostringstream out;
    std::ostringstream err;
    const FixedStampClock clock({"2026-03-31", "12:00:00"});
    CommandRun run;
    run.status = runJournalCommand(args, out, err, clock);
    run.out = out.str();
    run.err = err.str();
    return run;
}

class JournalReaders : public HistoryFolder
{
protected:
    // A session of `count` readings as the program's journal writer records
    // them, ended cleanly, in the journal at `path`.
    static void recordSession(const std::filesystem::path &path, int count, std::int64_t startMs)
    {
        JournalWriter writer(
            path,
            [] {
                return SessionInfo{"/dev/ttyUSB0", false, kRecorderSource, "0.1.0", {}};
            },
            [startMs] { return startMs; });
        ASSERT_TRUE(writer.start(0).status);
        for (int n = 1; n <= count; ++n)
            testing::storeFrame(writer, n, testing::nthFrame(n), startMs + 500 * n);
        writer.endCleanly();
    }

    // A session of 20000 readings and one of 100, with stretches of the first
    // overwritten in a copy.
    std::filesystem::path damagedJournal(std::int64_t &damagedId, std::int64_t &intactId)
    {
        {
            Journal journal;
            EXPECT_TRUE(journal.open(journalPath()));
            const testing::GeneratedSession g = testing::generateSession(20000, kStart, 9000);
            damagedId = testing::writeGenerated(journal, g);
            testing::SessionMaker intact(journal, g.rows.back().utcMs + 60000);
            for (int i = 0; i < 100; ++i)
                intact.add(g.rows.back().utcMs + 61000 + 500 * i, testing::voltsFrame(0.5));
            intact.end(g.rows.back().utcMs + 200000);
            intactId = intact.id();
        }
        return testing::damagedCopy(journalPath(), m_folder / "copy.db");
    }
};

TEST_F(JournalReaders, EveryReadCommandLeavesAJournalInEitherModeByteForByteAsItWas)
{
    const std::filesystem::path journals = m_folder / "journals";
    const std::filesystem::path outputs = m_folder / "outputs";
    std::filesystem::create_directories(journals);
    std::filesystem::create_directories(outputs);
    recordSession(journals / "wal.db", 40, kStart);
    testing::vacuumInto(journals / "wal.db", journals / "rollback.db");
    const auto before = testing::folderState(journals);
    ASSERT_EQ(before.count("wal.db-wal"), 0u) << "the writer left no write-ahead log";

    for (const char *name : {"wal.db", "rollback.db"}) {
        SCOPED_TRACE(name);
        const std::string journal = (journals / name).string();
        const std::string out = (outputs / name).string();
        const std::vector<std::vector<std::string>> commands = {
            {"list"},
            {"list", "--json"},
            {"show", "last"},
            {"show", "1", "--json"},
            {"export", "last", "--csv", out + ".csv"},
            {"export", "1", "--jsonl", "-", "--from", "#2", "--to", "#30"},
            {"export", "last", "--report", out + ".txt"},
            {"plot", "last", "--png", out + ".png"},
            {"plot", "1", "--svg", out + ".svg", "--from", "#5"},
            {"stats", "last"},
            {"stats", "1", "--json", "--to", "#20"},
        };
        for (std::vector<std::string> command : commands) {
            command.push_back("--journal");
            command.push_back(journal);
            const CommandRun run = journalCommand(command);
            EXPECT_EQ(run.status, kExitOk) << command[0] << ": " << run.err;
            EXPECT_EQ(testing::folderState(journals), before)
                << command[0] << " " << command[1] << ": no -wal or -shm left, not a byte changed";
        }
        EXPECT_EQ(testing::journalModeOfFile(journals / name),
                  std::string(name) == "wal.db" ? 2 : 1);
    }
}

TEST_F(JournalReaders, ADamagedSessionGivesItsStatisticsAndItsPlotAndNamesWhatCannotBeRead)
{
    std::int64_t damagedId = 0;
    std::int64_t intactId = 0;
    const std::string copy = damagedJournal(damagedId, intactId).string();
    const std::string id = std::to_string(damagedId);
    const std::string named = "readings of session " + id + " after ";

    const CommandRun stats = journalCommand({"stats", id, "--journal", copy});
    EXPECT_EQ(stats.status, kExitFailure) << "as export: what could be read, and exit 1";
    EXPECT_EQ(stats.out.rfind("Session " + id + ": ", 0), 0u) << stats.out;
    EXPECT_NE(stats.out.find("  readings    "), std::string::npos) << stats.out;
    EXPECT_NE(stats.err.find("ampertrace-cli journal stats: " + named), std::string::npos)
        << stats.err;
    EXPECT_NE(stats.err.find(" cannot be read: "), std::string::npos) << stats.err;

    const CommandRun json = journalCommand({"stats", id, "--json", "--journal", copy});
    EXPECT_EQ(json.status, kExitFailure);
    EXPECT_NE(json.out.find("\"count\":"), std::string::npos) << json.out;

    const std::filesystem::path png = m_folder / "damaged.png";
    const CommandRun plot = journalCommand({"plot", id, "--png", png.string(), "--journal", copy});
    EXPECT_EQ(plot.status, kExitFailure);
    EXPECT_TRUE(std::filesystem::exists(png)) << plot.err;
    EXPECT_NE(plot.err.find("ampertrace-cli journal plot: " + named), std::string::npos)
        << plot.err;

    // Export names the same stretches.
    const CommandRun exported = journalCommand({"export", id, "--jsonl", "-", "--journal", copy});
    EXPECT_EQ(exported.status, kExitFailure);
    const auto stretches = [](const std::string &err) {
        std::vector<std::string> found;
        std::istringstream lines(err);
        for (std::string line; std::getline(lines, line);)
            if (const std::size_t at = line.find("readings of session "); at != std::string::npos)
                found.push_back(line.substr(at, line.find(" cannot be read") - at));
        return found;
    };
    EXPECT_FALSE(stretches(stats.err).empty());
    EXPECT_EQ(stretches(stats.err), stretches(exported.err));

    const CommandRun whole = journalCommand({"stats", std::to_string(intactId), "--journal", copy});
    EXPECT_EQ(whole.status, kExitOk) << whole.err;
    EXPECT_TRUE(whole.err.empty()) << whole.err;
}

TEST_F(JournalReaders, ASpanThatNamesNoReadingOrRunsBackwardsIsSaidSo)
{
    recordSession(journalPath(), 40, kStart);
    const std::string journal = journalPath().string();
    const std::string png = (m_folder / "span.png").string();
    const std::string later = isoLocalTime(kStart + 500 * 30);
    const std::string earlier = isoLocalTime(kStart + 500 * 10);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *says;
    };
    const Case cases[] = {
        {{"stats", "1", "--from", "#0"}, kExitUsage, "\"#0\" names no reading"},
        {{"plot", "1", "--png", png, "--to", "#0"}, kExitUsage, "numbered from #1"},
        {{"export", "1", "--csv", "-", "--from", "#0"}, kExitUsage, "numbered from #1"},
        {{"stats", "1", "--from", "#30", "--to", "#10"}, kExitFailure, "the span is reversed"},
        {{"stats", "1", "--from", later, "--to", earlier}, kExitFailure, "the span is reversed"},
        {{"plot", "1", "--png", png, "--from", "#30", "--to", "#10"},
         kExitFailure,
         "the span is reversed: --from #30 comes after --to #10"},
        {{"export", "1", "--csv", "-", "--from", later, "--to", earlier},
         kExitFailure,
         "the span is reversed"},
        // A time and a number: compared by the reading's time.
        {{"stats", "1", "--from", "#30", "--to", earlier}, kExitFailure, "the span is reversed"},
        {{"plot", "1", "--png", png, "--from", later, "--to", "#10"},
         kExitFailure,
         "the span is reversed"},
        // Not reversed, only empty.
        {{"stats", "1", "--from", "#300"}, kExitFailure, "no reading"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--journal");
        args.push_back(journal);
        const CommandRun run = journalCommand(args);
        EXPECT_EQ(run.status, c.status) << c.says << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << c.says;
        EXPECT_FALSE(std::filesystem::exists(png)) << c.says;
    }
}

TEST_F(JournalReaders, AFolderGivenAsTheJournalNamesTheFileToGive)
{
    recordSession(journalPath(), 5, kStart);
    const std::string folder = m_folder.string();
    const std::string says = folder + " is a folder; give the journal's file, such as " +
                             (m_folder / "journal.db").string() + "\n";
    for (const std::vector<std::string> &command :
         {std::vector<std::string>{"stats", "last"},
          std::vector<std::string>{"plot", "last", "--png", (m_folder / "x.png").string()},
          std::vector<std::string>{"list"}}) {
        std::vector<std::string> args = command;
        args.push_back("--journal");
        args.push_back(folder);
        const CommandRun run = journalCommand(args);
        EXPECT_EQ(run.status, kExitFailure) << command[0];
        EXPECT_TRUE(run.err.ends_with(says)) << run.err;
    }
}

TEST_F(JournalReaders, ListShowAndStatsGiveTimesInLocalTimeWithTheirOffset)
{
    {
        // Recorded where the clock is UTC (a service, another machine).
        testing::ScopedTimeZone utc("UTC0");
        recordSession(journalPath(), 10, kStart);
    }
    testing::ScopedTimeZone here("XST-5:30");
    const std::string journal = journalPath().string();
    const std::string started = isoLocalTime(kStart + 500); // the first reading begins it
    ASSERT_TRUE(started.ends_with("+05:30"));

    const CommandRun list = journalCommand({"list", "--journal", journal});
    ASSERT_EQ(list.status, kExitOk) << list.err;
    EXPECT_EQ(list.out.rfind("1\t" + started + "\t", 0), 0u) << list.out;
    EXPECT_EQ(list.out.find("+00:00"), std::string::npos) << list.out;
    const CommandRun json = journalCommand({"list", "--json", "--journal", journal});
    EXPECT_NE(json.out.find("\"start\":\"" + started + "\""), std::string::npos) << json.out;
    const CommandRun show = journalCommand({"show", "1", "--journal", journal});
    EXPECT_NE(show.out.find("started   " + started + "\n"), std::string::npos) << show.out;
    EXPECT_EQ(show.out.find("+00:00"), std::string::npos) << show.out;

    const CommandRun stats = journalCommand({"stats", "1", "--journal", journal});
    ASSERT_EQ(stats.status, kExitOk) << stats.err;
    EXPECT_EQ(stats.out.rfind("Session 1: " + isoLocalTime(kStart + 500) + " to " +
                                  isoLocalTime(kStart + 5000) + " (",
                              0),
              0u)
        << stats.out;
}

TEST_F(JournalReaders, PlotAndStatsSayNothingOfTheToolkitWithoutARuntimeFolder)
{
    recordSession(journalPath(), 10, kStart);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const QString journal = QString::fromStdString(journalPath().string());
    const QString png = QString::fromStdString((m_folder / "quiet.png").string());
    for (const QStringList &arguments :
         {QStringList{"journal", "plot", "last", "--png", png, "--journal", journal},
          QStringList{"journal", "stats", "last", "--journal", journal}}) {
        QProcess cli;
        cli.setProcessEnvironment(environment);
        cli.start(QStringLiteral(AMPERTRACE_CLI_PROGRAM), arguments);
        ASSERT_TRUE(cli.waitForFinished(30000));
        EXPECT_EQ(cli.exitCode(), kExitOk) << arguments[1].toStdString();
        EXPECT_EQ(cli.readAllStandardError().toStdString(), "") << arguments[1].toStdString();
    }
    EXPECT_TRUE(std::filesystem::exists(png.toStdString()));
}

} // namespace
} // namespace ampertrace
