// The program and the command-line tool as processes: usage and version
// texts, a wrong option, and a start without any display.
#include "tests/support/made_sessions.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace
{

struct ProcessRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

ProcessRun
runProgram(const QString &program, const QStringList &arguments,
           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProcessRun run;
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.status = process.exitStatus();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

const QString kProgram = QStringLiteral(AMPERTRACE_PROGRAM);
const QString kCli = QStringLiteral(AMPERTRACE_CLI);

TEST(ProgramEntry, UsageAndVersionWithoutADisplay)
{
    QProcessEnvironment bare;
    bare.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    for (const char *option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const ProcessRun run = runProgram(kProgram, {QString::fromLatin1(option)}, bare);
        EXPECT_EQ(run.status, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out.startsWith(QStringLiteral("Usage: ampertrace [options] [port]")));
        EXPECT_TRUE(run.out.contains(QStringLiteral("--no-virtual-meter")));
    }
    const ProcessRun version = runProgram(kProgram, {QStringLiteral("--version")}, bare);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QStringLiteral("ampertrace " AMPERTRACE_VERSION "\n"));
}

TEST(ProgramEntry, AWrongOptionIsNamed)
{
    const ProcessRun run = runProgram(kProgram, {QStringLiteral("--bogus")});
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("ampertrace: unknown option --bogus\n")));
}

TEST(ProgramEntry, NoDisplaySaysWhatToDoInsteadOfAborting)
{
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        bare.remove(QString::fromLatin1(name));
    const ProcessRun run = runProgram(kProgram, {}, bare);
    EXPECT_EQ(run.status, QProcess::NormalExit); // not the toolkit's abort
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("xvfb-run")));
    EXPECT_TRUE(run.err.contains(QStringLiteral("desktop session")));
}

TEST(ProgramEntry, CommandLineToolUsage)
{
    // The whole usage, or a command's own.
    const std::vector<std::pair<QStringList, QString>> asks = {
        {{QStringLiteral("--help")}, QStringLiteral("ampertrace-cli simulate")},
        {{QStringLiteral("simulate"), QStringLiteral("--help")},
         QStringLiteral("ampertrace-cli simulate")},
        {{QStringLiteral("decode"), QStringLiteral("-h")},
         QStringLiteral("ampertrace-cli decode")}};
    for (const auto &[arguments, shown] : asks) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const ProcessRun run = runProgram(kCli, arguments);
        EXPECT_EQ(run.status, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out.startsWith(QStringLiteral("usage:\n")));
        EXPECT_TRUE(run.out.contains(shown));
        EXPECT_TRUE(run.err.isEmpty());
    }
    const ProcessRun version = runProgram(kCli, {QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QStringLiteral("ampertrace-cli " AMPERTRACE_VERSION "\n"));
}

// The tool links the drawing toolkit for `journal plot`, yet no command
// needs a display: the recorder runs, and the plot draws offscreen.
TEST(ProgramEntry, TheToolsCommandsNeedNoDisplay)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string journal = folder.filePath(QStringLiteral("journal.db")).toStdString();
    {
        ampertrace::Journal j;
        ASSERT_TRUE(j.open(journal));
        ampertrace::testing::SessionMaker maker(j, 1774900000000);
        for (int i = 0; i < 50; ++i)
            maker.add(1774900000000 + 500LL * (i + 1),
                      ampertrace::testing::meterFrame(ampertrace::FunctionCode::Voltage, 0,
                                                      1000 * (i % 20)));
        maker.end(1774900030000);
    }
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        bare.remove(QString::fromLatin1(name));
    const ProcessRun record =
        runProgram(kCli,
                   {QStringLiteral("record"), QStringLiteral("--virtual"),
                    QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--no-journal"),
                    QStringLiteral("--jsonl"), QStringLiteral("-")},
                   bare);
    EXPECT_EQ(record.exitCode, 0) << record.err.toStdString();
    EXPECT_EQ(record.out.count(u'\n'), 3);
    const QString png = folder.filePath(QStringLiteral("plot.png"));
    const ProcessRun plot =
        runProgram(kCli,
                   {QStringLiteral("journal"), QStringLiteral("plot"), QStringLiteral("last"),
                    QStringLiteral("--png"), png, QStringLiteral("--journal"),
                    QString::fromStdString(journal)},
                   bare);
    EXPECT_EQ(plot.exitCode, 0) << plot.err.toStdString();
    EXPECT_EQ(QImage(png).size(), QSize(1200, 500));
}

} // namespace
