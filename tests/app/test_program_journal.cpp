// The journal in the whole program: a real program process killed in the
// middle of recording, then started again and its readings restored (or
// not); the journal's export against the program's own save and export; the
// toolbar's dialog, under which nothing is recorded; and a journal that
// cannot be written while frames keep coming; and the journal's readings
// published to a real MQTT broker.
#include "app/main_form.h"
#include "app/program_journal.h"
#include "app/start_options.h"
#include "app/start_up.h"
#include "app/strip_note.h"
#include "datalog/data_form.h"
#include "datalog/key_toolbar.h"
#include "datalog/recording_pipeline.h"
#include "decoder/decode_frame.h"
#include "history/history_window.h"
#include "journal/journal.h"
#include "journal/journal_writer.h"
#include "link/connect_form.h"
#include "link/link_controller.h"
#include "log/iso_time.h"
#include "log/log_writers.h"
#include "panel/show_form.h"
#include "platform/clock/locale_clock.h"
#include "platform/grid/data_grid.h"
#include "platform/serial/qt_serial_control.h"
#include "simulator/meter_scenarios.h"
#include "simulator/virtual_meter.h"
#include "tests/app/modal_driver.h"
#include "tests/journal/journal_test_support.h"
#include "tests/support/event_wait.h"
#include "tests/support/fixture_device_tree.h"
#include "tests/support/frame_records.h"
#include "tests/support/journal_contents.h"
#include "tests/support/journal_snapshot.h"
#include "tests/support/mqtt_broker.h"
#include "tests/support/scripted_services.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

namespace ampertrace
{
namespace
{

using testing::ModalDriver;
using testing::runEventsFor;
using testing::waitUntil;

// Frames of the 2.2000V range, each value its own, some negative.
std::vector<MeterFrame> framesFrom(int first, int count)
{
    std::vector<MeterFrame> frames;
    for (int i = first; i < first + count; ++i)
        frames.push_back(testing::voltageFrame(i * 1789 % 22000, 0, i % 4 == 0));
    return frames;
}

VirtualMeterOptions tenASecond(std::size_t count)
{
    VirtualMeterOptions options;
    options.rate = 10; // a pause a slow build still keeps up with
    options.count = count;
    return options;
}

// Readings in the journal's newest session, from a reader of its own.
std::int64_t journaledReadings(const QString &path)
{
    Journal journal;
    if (!QFileInfo::exists(path) || !journal.open(path.toStdString(), Journal::OpenOptions{false}))
        return 0;
    std::vector<SessionSummary> sessions;
    if (!journal.sessions(sessions) || sessions.empty())
        return 0;
    return sessions.back().readings;
}

std::vector<SessionSummary> journalSessions(const QString &path)
{
    return testing::journalSessions(path.toStdString());
}

// True once process `pid` holds `device` open.
bool holdsOpen(qint64 pid, const std::string &device)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget().toStdString() == device)
            return true;
    return false;
}

QString runCli(const QStringList &arguments, const QStringList &extraEnvironment = {})
{
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &setting : extraEnvironment)
        environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(AMPERTRACE_CLI), arguments);
    EXPECT_TRUE(cli.waitForFinished(20000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    return QString::fromUtf8(cli.readAllStandardOutput());
}

QString panelText(const MainForm &form, const char *name)
{
    if (auto *box = form.showForm().findChild<QLineEdit *>(QLatin1String(name)))
        return box->text();
    return form.showForm().findChild<QLabel *>(QLatin1String(name))->text();
}

class JournalInProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_devices.isValid());
        m_journal = m_dir.filePath(QStringLiteral("state/journal.db"));
    }

    StartOptions startWith(const std::string &port) const
    {
        StartOptions start;
        start.port = port;
        start.journal = true;
        start.journalPath = m_journal.toStdString();
        return start;
    }

    // The real program, recording `frames` from a virtual meter into the
    // journal, killed once every one of them is journaled.
    void recordThenKill(const std::vector<MeterFrame> &frames)
    {
        VirtualMeter meter(makeReplayScenario(frames), tenASecond(frames.size()));
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(AMPERTRACE_PROGRAM),
                      {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                       QStringLiteral("--journal"), m_journal, QStringLiteral("--no-virtual-meter"),
                       QString::fromStdString(meter.devicePath())});
        ASSERT_TRUE(program.waitForStarted(5000));
        ASSERT_TRUE(
            waitUntil([&] { return holdsOpen(program.processId(), meter.devicePath()); }, 10000));
        runEventsFor(300); // the link watch arms in a pause
        meter.start();
        const auto n = static_cast<std::int64_t>(frames.size());
        ASSERT_TRUE(waitUntil([&] { return journaledReadings(m_journal) == n; }, 15000))
            << journaledReadings(m_journal) << " of " << n;
        program.kill(); // SIGKILL: nothing of the program runs after it
        ASSERT_TRUE(program.waitForFinished(5000));
        EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
    }

    QTemporaryDir m_dir;
    const testing::FixtureDeviceTree m_devices; // no bridge on this machine's behalf
    QString m_journal;
};

TEST_F(JournalInProgram, AKilledProgramsReadingsComeBackOnRestoreAndRecordingGoesOn)
{
    const std::vector<MeterFrame> before = framesFrom(1, 12);
    recordThenKill(before);
    const auto n = static_cast<int>(before.size());

    const std::vector<MeterFrame> after = framesFrom(100, 3);
    VirtualMeter meter(makeReplayScenario(after), tenASecond(after.size()));
    FixedStampClock clock{StampText{"2026-12-13", "18:00:00"}};
    MainForm::Services services; // the program's own boxes, answered as a user would
    services.clock = &clock;
    ModalDriver modals;
    modals.pressButtonNamed(QStringLiteral("&Restore"));
    MainForm form(startWith(meter.devicePath()), services);
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.serialControl().rThreshold() == 14; }, 5000));
    ASSERT_TRUE(modals.done());

    const ModalDriver::Seen &question = modals.seen().at(0);
    EXPECT_EQ(question.title, QStringLiteral("Ampertrace"));
    EXPECT_TRUE(question.text.startsWith(QStringLiteral("Ampertrace was not closed properly")))
        << question.text.toStdString();
    EXPECT_TRUE(question.text.contains(QStringLiteral("12 readings")));
    EXPECT_TRUE(question.iconless);
    EXPECT_EQ(question.buttonTexts,
              (QStringList{QStringLiteral("&Restore"), QStringLiteral("&Not now")}));

    // The log exactly as it was: every record, field by field, from the frames sent.
    const LogState &state = form.state();
    ASSERT_EQ(state.log.recordCount(), n);
    double lowest = 1e9;
    double highest = -1e9;
    std::string lowestText, highestText;
    const DataGrid &grid = form.dataForm().grid();
    for (int i = 1; i <= n; ++i) {
        SCOPED_TRACE(i);
        const Reading reading = decodeFrame(before[static_cast<std::size_t>(i - 1)]);
        const DataRecord &record = state.log.record(i);
        EXPECT_EQ(record.number, i);
        EXPECT_EQ(record.value, reading.value);
        EXPECT_EQ(record.data, reading.valueText);
        EXPECT_EQ(record.function, reading.functionText.value_or(""));
        EXPECT_EQ(record.unit, reading.unitText.value_or(""));
        EXPECT_FALSE(record.time.empty());
        // Newest on top: record i is grid row n - i + 1.
        const int row = n - i + 1;
        EXPECT_EQ(grid.cells().cell(row, 0), QString::number(i));
        EXPECT_EQ(grid.cells().cell(row, 1),
                  QString::fromUtf8(reading.gridFunctionText.value_or("").data()));
        EXPECT_EQ(grid.cells().cell(row, 2), QString::fromStdString(reading.valueText));
        EXPECT_EQ(grid.cells().cell(row, 4), QString::fromStdString(record.time));
        if (reading.value < lowest) {
            lowest = reading.value;
            lowestText = reading.valueText;
        }
        if (reading.value > highest) {
            highest = reading.value;
            highestText = reading.valueText;
        }
    }
    EXPECT_EQ(grid.Rows(), n + 2); // header, the rows, the empty last row
    EXPECT_EQ(form.dataForm().recordCountText(), QString::number(n));
    // The extremes are kept in the base unit (volts here), the boxes show the unit.
    EXPECT_DOUBLE_EQ(state.varmin, lowest);
    EXPECT_DOUBLE_EQ(state.varmax, highest);
    EXPECT_EQ(panelText(form, "TextMIN"), QString::fromStdString(lowestText + " V"));
    EXPECT_EQ(panelText(form, "TextMAX"), QString::fromStdString(highestText + " V"));
    EXPECT_EQ(state.page.pageFirst, 1);
    EXPECT_EQ(state.page.pageCount, n);
    EXPECT_FALSE(state.page.pageBrowsing);

    // The next frame becomes record n + 1, in the same session.
    meter.start();
    const int total = n + static_cast<int>(after.size());
    ASSERT_TRUE(waitUntil([&] { return state.log.recordCount() == total; }, 10000));
    EXPECT_EQ(state.log.record(n + 1).data, decodeFrame(after[0]).valueText);
    EXPECT_EQ(grid.cells().cell(1, 0), QString::number(total));

    modals.pressOnBox(QMessageBox::No); // "Do you want to save data?"
    form.close();
    meter.stop();
    const auto sessions = journalSessions(m_journal);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].readings, total);
    EXPECT_EQ(sessions[0].end, SessionEnd::Clean);
    EXPECT_EQ(sessions[0].info.source, kProgramSource);
}

TEST_F(JournalInProgram, NotNowStartsAnEmptyLogAndTheOldSessionStaysListedAsSeen)
{
    recordThenKill(framesFrom(1, 5));

    testing::ScriptedServices scripted;
    scripted.prompts.answerFirst = false; // "Not now"
    StartOptions start = startWith({});
    start.virtualMeter = false;
    {
        MainForm form(start, scripted.services());
        form.show();
        ASSERT_TRUE(waitUntil([&] { return form.startUpLookUpRun(); }, 5000));
        ASSERT_EQ(scripted.prompts.questions.size(), 1u);
        EXPECT_EQ(form.state().log.recordCount(), 0);
        EXPECT_EQ(form.dataForm().recordCountText(), QStringLiteral("0"));
        form.close();
    }
    // Offered once: a later start asks nothing.
    {
        testing::ScriptedServices again;
        MainForm form(start, again.services());
        form.show();
        ASSERT_TRUE(waitUntil([&] { return form.startUpLookUpRun(); }, 5000));
        EXPECT_TRUE(again.prompts.questions.empty());
        form.close();
    }

    const QString listed = runCli({QStringLiteral("journal"), QStringLiteral("list"),
                                   QStringLiteral("--journal"), m_journal});
    const QStringList lines = listed.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << listed.toStdString();
    const QStringList fields = lines[0].split(u'\t');
    ASSERT_EQ(fields.size(), 8) << listed.toStdString();
    EXPECT_EQ(fields[2], QStringLiteral("-"));
    EXPECT_EQ(fields[3], QStringLiteral("5"));
    EXPECT_EQ(fields[4], QStringLiteral("seen"));
    EXPECT_EQ(fields[5], QStringLiteral("real"));
    EXPECT_TRUE(fields[6].startsWith(QStringLiteral("/dev/pts/"))) << fields[6].toStdString();
    EXPECT_EQ(fields[7], QStringLiteral("program"));
}

TEST_F(JournalInProgram, TheRestoreQuestionKeepsThePortWholeSaysSimulatedAndHowManyMoreWait)
{
    recordThenKill(framesFrom(1, 4));
    // A newer one, of the virtual meter, left the same way.
    const std::string virtualPort = "/dev/pts/77";
    {
        JournalWriter crashed(m_journal.toStdString(), [&] {
            return SessionInfo{virtualPort, true, kProgramSource, "0.1.0", {}};
        });
        ASSERT_TRUE(crashed.start(30).status);
        for (int n = 1; n <= 3; ++n) {
            const MeterFrame frame = framesFrom(50 + n, 1)[0];
            const Reading reading = decodeFrame(frame);
            crashed.recordStored({DataRecord{n, reading.value, "Voltage", "2026-12-13\\18:00:00",
                                             "V", reading.valueText},
                                  "DC", "V", frame, utcNowMs()});
        }
    }

    StartOptions start = startWith({});
    start.virtualMeter = false;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        MainForm::Services services; // the program's own boxes
        ModalDriver modals;
        modals.pressButtonNamed(QStringLiteral("&Not now"));
        MainForm form(start, services);
        form.show();
        ASSERT_TRUE(waitUntil([&] { return modals.done(); }, 5000));
        const ModalDriver::Seen &question = modals.seen().at(0);
        const QStringList lines = question.text.split(u'\n');
        const std::string port =
            round == 0 ? virtualPort : journalSessions(m_journal).at(0).info.port;
        EXPECT_TRUE(lines.contains(QString::fromStdString(port)))
            << "the port on a line of its own: " << question.text.toStdString();
        for (const QString &wrapped : question.wrappedLines)
            EXPECT_FALSE(wrapped.contains(QString::fromStdString(port)))
                << "the box breaks the line with the port: " << wrapped.toStdString();
        const bool saysSimulated = question.text.contains(QStringLiteral("SIMULATED"));
        const bool saysMore = question.text.contains(
            QStringLiteral("1 more session that was not closed properly waits in the journal"));
        if (round == 0) {
            EXPECT_TRUE(question.text.contains(QStringLiteral("3 readings")));
            EXPECT_TRUE(saysSimulated) << question.text.toStdString();
            EXPECT_TRUE(saysMore) << question.text.toStdString();
        } else {
            EXPECT_TRUE(question.text.contains(QStringLiteral("4 readings")));
            EXPECT_FALSE(saysSimulated) << question.text.toStdString();
            EXPECT_FALSE(question.text.contains(QStringLiteral("more session")))
                << question.text.toStdString();
        }
        form.close();
    }
}

TEST_F(JournalInProgram, ExportOfASessionEqualsTheProgramsOwnSaveAndExportByteForByte)
{
    // One moment for the program's clock and the tool's report header.
    constexpr qint64 kEpoch = 1765648501;
    LocaleClock clock(QLocale::system(), [] { return QDateTime::fromSecsSinceEpoch(kEpoch); });
    const std::vector<MeterFrame> frames = [] {
        std::vector<MeterFrame> f = framesFrom(1, 6);
        f.push_back(testing::overloadFrame());
        f.push_back(testing::voltageFrame(4, 2, true));
        return f;
    }();
    VirtualMeter meter(makeReplayScenario(frames), tenASecond(frames.size()));
    testing::ScriptedServices scripted;
    MainForm::Services services = scripted.services();
    services.clock = &clock;
    MainForm form(startWith(meter.devicePath()), services);
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.serialControl().rThreshold() == 14; }, 5000));
    meter.start();
    ASSERT_TRUE(waitUntil(
        [&] { return form.state().log.recordCount() == static_cast<int>(frames.size()); }, 10000));

    const QString saved = m_dir.filePath(QStringLiteral("saved.txt"));
    const QString exported = m_dir.filePath(QStringLiteral("exported.csv"));
    KeyToolbar &toolbar = form.dataForm().toolbar();
    scripted.dataDialog.answer = saved.toStdString();
    toolbar.button(QStringLiteral("save"))->click();
    scripted.dataDialog.answer = exported.toStdString();
    toolbar.button(QStringLiteral("to_xls"))->click();
    form.close();

    const QString fromJournalTxt = m_dir.filePath(QStringLiteral("journal.txt"));
    const QString fromJournalCsv = m_dir.filePath(QStringLiteral("journal.csv"));
    const QStringList epoch{QStringLiteral("SOURCE_DATE_EPOCH=%1").arg(kEpoch)};
    runCli({QStringLiteral("journal"), QStringLiteral("export"), QStringLiteral("last"),
            QStringLiteral("--report"), fromJournalTxt, QStringLiteral("--journal"), m_journal},
           epoch);
    runCli({QStringLiteral("journal"), QStringLiteral("export"), QStringLiteral("last"),
            QStringLiteral("--csv"), fromJournalCsv, QStringLiteral("--journal"), m_journal});
    const QString csvOnStdout = runCli(
        {QStringLiteral("journal"), QStringLiteral("export"), QStringLiteral("1"),
         QStringLiteral("--csv"), QStringLiteral("-"), QStringLiteral("--journal"), m_journal});

    const std::string savedBytes = testing::readFile(saved.toStdString());
    ASSERT_FALSE(savedBytes.empty());
    EXPECT_EQ(testing::readFile(fromJournalTxt.toStdString()), savedBytes);
    const std::string exportedBytes = testing::readFile(exported.toStdString());
    ASSERT_FALSE(exportedBytes.empty());
    EXPECT_EQ(testing::readFile(fromJournalCsv.toStdString()), exportedBytes);
    EXPECT_EQ(csvOnStdout.toStdString(), exportedBytes);

    // JSON lines: one per reading, its frame decoded again.
    const QString jsonl = runCli({QStringLiteral("journal"), QStringLiteral("export"),
                                  QStringLiteral("last"), QStringLiteral("--jsonl"),
                                  QStringLiteral("-"), QStringLiteral("--journal"), m_journal});
    const QStringList lines = jsonl.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(frames.size()));
    EXPECT_TRUE(lines[6].contains(QStringLiteral("\"data\":\".OL\""))) << lines[6].toStdString();
    EXPECT_TRUE(lines[6].contains(QStringLiteral("\"value\":null,"))) << "an overload has no value";
    EXPECT_NE(exportedBytes.find("\r\n7,\"ohm\",.OL,\"k"), std::string::npos)
        << "the overload as the grid shows it, not the edge of its range";
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("{\"session\":1,\"number\":1,\"time\":\"")));
}

TEST_F(JournalInProgram, AVirtualMetersLogIsSavedAndExportedMarkedAsTheJournalExportsIt)
{
    // No bridge: the virtual meter stands in, and its readings are simulated.
    testing::ScriptedServices scripted;
    MainForm form(startWith({}), scripted.services());
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.startUp().readingsSimulated(); }, 5000));
    ASSERT_TRUE(waitUntil([&] { return form.state().log.recordCount() >= 2; }, 10000));
    const QString saved = m_dir.filePath(QStringLiteral("saved.txt"));
    const QString exported = m_dir.filePath(QStringLiteral("exported.csv"));
    scripted.dataDialog.answer = saved.toStdString();
    form.dataForm().toolbar().button(QStringLiteral("save"))->click();
    scripted.dataDialog.answer = exported.toStdString();
    form.dataForm().toolbar().button(QStringLiteral("to_xls"))->click();
    form.close();

    const std::string mark(kSimulatedMarkLine);
    const std::string savedBytes = testing::readFile(saved.toStdString());
    const std::string exportedBytes = testing::readFile(exported.toStdString());
    EXPECT_EQ(savedBytes.rfind(mark + "Ampertrace Data Logger", 0), 0u) << savedBytes;
    EXPECT_EQ(exportedBytes.rfind(mark + std::string(kCsvHeaderLine), 0), 0u) << exportedBytes;
    // The journal's export of the session: the same file.
    const QString fromJournal = runCli(
        {QStringLiteral("journal"), QStringLiteral("export"), QStringLiteral("last"),
         QStringLiteral("--csv"), QStringLiteral("-"), QStringLiteral("--journal"), m_journal});
    EXPECT_EQ(fromJournal.toStdString(), exportedBytes);
}

// As the README promises: each reading is in the journal before its row
// shows in the grid. As the grid takes each row, the journal's file, read by
// a reader of its own, already holds that reading.
TEST_F(JournalInProgram, EachReadingIsInTheJournalBeforeItsRowComesIntoTheGrid)
{
    const std::vector<MeterFrame> stream = framesFrom(1, 6);
    VirtualMeter meter(makeReplayScenario(stream), tenASecond(stream.size()));
    testing::ScriptedServices scripted;
    MainForm form(startWith(meter.devicePath()), scripted.services());
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.serialControl().rThreshold() == 14; }, 5000));

    const GridModel &cells = form.dataForm().grid().cells();
    struct Row {
        QString number;               // as the new top row shows it
        std::int32_t newestJournaled; // the newest number in the journal then; 0: none
    };
    std::vector<Row> rows;
    QObject::connect(&cells, &QAbstractItemModel::rowsInserted, &form, [&] {
        std::int32_t newest = 0;
        const auto sessions = journalSessions(m_journal);
        if (!sessions.empty()) {
            const auto records =
                testing::journalRecords(m_journal.toStdString(), sessions.back().id);
            if (!records.empty())
                newest = records.back().number;
        }
        rows.push_back({cells.cell(1, 0), newest});
    });
    meter.start();
    ASSERT_TRUE(waitUntil([&] { return rows.size() == stream.size(); }, 10000)) << rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].number, QString::number(i + 1));
        EXPECT_EQ(rows[i].newestJournaled, static_cast<std::int32_t>(i + 1))
            << "the row came into the grid before its reading was journaled";
    }
    meter.stop();
    form.close();
}

TEST_F(JournalInProgram, NothingIsRecordedWhileTheToolbarsDialogIsOpenAndTheLimitCannotFireInIt)
{
    const std::vector<MeterFrame> stream = framesFrom(1, 400);
    VirtualMeter meter(makeReplayScenario(stream), tenASecond(stream.size()));
    testing::ScriptedServices scripted;
    StartOptions start;
    start.port = meter.devicePath();
    MainForm form(start, scripted.services());
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.serialControl().rThreshold() == 14; }, 5000));

    // Two records short of the limit, handed to the chain as the receive handler hands them.
    RecordingChain &chain = form.chain();
    const MeterFrame filler = testing::voltageFrame(1234);
    const Reading reading = decodeFrame(filler);
    for (int i = 0; i < ReadingLog::kCapacity - 2; ++i)
        chain.record(reading, filler);
    const int atOpen = form.state().log.recordCount();
    meter.start();

    int duringDialog = -1;
    scripted.dataDialog.answer = m_dir.filePath(QStringLiteral("log.txt")).toStdString();
    scripted.dataDialog.whileOpen = [&] {
        runEventsFor(800); // about eight frames arrive meanwhile
        duringDialog = form.state().log.recordCount();
    };
    form.dataForm().toolbar().button(QStringLiteral("save"))->click();
    EXPECT_EQ(duringDialog, atOpen) << "frames were recorded under the open dialog";
    EXPECT_TRUE(scripted.prompts.questions.empty()) << "the limit fired inside the dialog";
    const std::string written = testing::readFile(*scripted.dataDialog.answer);
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), atOpen + 2)
        << "the title line, an empty line, then each record as it was at the opening";

    // Once it is closed, recording goes on: the limit comes, outside the dialog.
    ASSERT_TRUE(waitUntil([&] { return !scripted.prompts.questions.empty(); }, 5000));
    EXPECT_EQ(scripted.prompts.questions[0].text, "Please save data!");
    meter.stop();
    form.close();
}

TEST_F(JournalInProgram, AJournalThatCannotBeWrittenIsToldOnceAndCatchesUpWhenItCanBe)
{
    const std::vector<MeterFrame> stream = framesFrom(1, 400);
    VirtualMeter meter(makeReplayScenario(stream), tenASecond(stream.size()));
    testing::ScriptedServices scripted;
    MainForm form(startWith(meter.devicePath()), scripted.services());
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.serialControl().rThreshold() == 14; }, 5000));
    meter.start();
    ASSERT_TRUE(waitUntil([&] { return form.state().log.recordCount() >= 2; }, 5000));

    // The journal's file may not grow past its size now: a full disk.
    Journal &journal = form.journal()->journal();
    ASSERT_TRUE(journal.limitPages(1));
    ASSERT_TRUE(waitUntil([&] { return !scripted.prompts.messages.empty(); }, 20000));
    const QLabel *note = form.stripNote().label();
    EXPECT_TRUE(note->text().contains(QStringLiteral("JOURNAL STOPPED")))
        << note->text().toStdString();
    EXPECT_TRUE(note->isVisible());
    const int whenTold = form.state().log.recordCount();
    ASSERT_TRUE(waitUntil([&] { return form.state().log.recordCount() >= whenTold + 5; }, 5000))
        << "recording goes on in memory";
    EXPECT_EQ(scripted.prompts.messages.size(), 1u) << "told once";
    EXPECT_NE(scripted.prompts.messages[0].text.find("cannot be written"), std::string::npos);

    ASSERT_TRUE(journal.limitPages(1 << 30));
    ASSERT_TRUE(waitUntil([&] { return !form.journal()->isFaulted(); }, 5000));
    EXPECT_FALSE(note->isVisible() && note->text().contains(QStringLiteral("JOURNAL STOPPED")));
    meter.stop();
    const int recorded = form.state().log.recordCount();
    form.close();
    EXPECT_EQ(journaledReadings(m_journal), recorded) << "every reading of the log is journaled";
}

TEST_F(JournalInProgram, AnUnpluggedMeterComesBackOnlineByItselfAndRecordingGoesOn)
{
    VirtualMeterOptions meterOptions;
    meterOptions.rate = 10;
    auto first =
        std::make_unique<VirtualMeter>(makeReplayScenario(framesFrom(1, 1000)), meterOptions);
    // The port by a stable name, as /dev/serial/by-id gives one.
    const QString link = m_dir.filePath(QStringLiteral("meter"));
    ASSERT_TRUE(QFile::link(QString::fromStdString(first->devicePath()), link));
    testing::ScriptedServices scripted;
    MainForm form(startWith(link.toStdString()), scripted.services());
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.link().isOnline(); }, 5000));
    first->start();
    ASSERT_TRUE(waitUntil([&] { return form.state().log.recordCount() >= 3; }, 5000));

    first->closeLine(); // unplugged
    ASSERT_TRUE(waitUntil([&] { return !form.serialControl().portOpen(); }, 3000));
    const auto offline = form.connectForm().findChild<QLabel *>(QStringLiteral("Label1_0"));
    ASSERT_NE(offline, nullptr);
    EXPECT_TRUE(offline->isVisibleTo(&form.connectForm())) << "OFFLINE while it is away";
    EXPECT_TRUE(form.link().isReconnecting());
    const int before = form.state().log.recordCount();
    runEventsFor(1500);
    EXPECT_FALSE(form.serialControl().portOpen());

    // Back, under another device behind the same name.
    const std::vector<MeterFrame> after = framesFrom(5000, 1000);
    VirtualMeter second(makeReplayScenario(after), meterOptions);
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(QString::fromStdString(second.devicePath()), link));
    second.start();
    ASSERT_TRUE(waitUntil([&] { return form.link().isOnline(); }, 2500)) << "online within 2 s";
    EXPECT_FALSE(offline->isVisibleTo(&form.connectForm()));
    ASSERT_TRUE(waitUntil([&] { return form.state().log.recordCount() >= before + 3; }, 5000));
    const DataRecord &next = form.state().log.record(before + 1);
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const MeterFrame &f) {
        return decodeFrame(f).valueText == next.data;
    })) << "the readings go on from the meter that came back";
    EXPECT_EQ(journalSessions(m_journal).size(), 1u) << "in the same session";

    // A port the user closes by picking another is left closed.
    second.closeLine();
    ASSERT_TRUE(waitUntil([&] { return form.link().isReconnecting(); }, 3000));
    form.link().portPicked();
    EXPECT_FALSE(form.link().isReconnecting());
    form.close();

    // The time away is in the session, as the recorder notes it.
    const auto sessions = journalSessions(m_journal);
    ASSERT_EQ(sessions.size(), 1u);
    Journal journal;
    ASSERT_TRUE(journal.open(m_journal.toStdString(), Journal::OpenOptions{false}));
    std::vector<JournalEvent> events;
    ASSERT_TRUE(journal.events(sessions[0].id, events));
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].kind, "port-lost");
    EXPECT_EQ(events[1].kind, "port-back");
    EXPECT_EQ(events[2].kind, "port-lost") << "the port the user then left";
    EXPECT_NE(events[1].detail.find(" after "), std::string::npos) << events[1].detail;
}

TEST_F(JournalInProgram, AMeterBackUnderAnotherPathIsFoundByItsBridgesStableName)
{
    VirtualMeterOptions meterOptions;
    meterOptions.rate = 10;
    auto first =
        std::make_unique<VirtualMeter>(makeReplayScenario(framesFrom(1, 1000)), meterOptions);
    const QString byId = m_dir.filePath(QStringLiteral("by-id"));
    ASSERT_TRUE(QDir().mkpath(byId));
    const QString stable = byId + QStringLiteral("/usb-Meter_Bridge_0001-if00-port0");
    ASSERT_TRUE(QFile::link(QString::fromStdString(first->devicePath()), stable));
    testing::ScriptedServices scripted;
    MainForm form(startWith(first->devicePath()), scripted.services());
    form.link().setStableNamesFolder(byId.toStdString());
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.link().isOnline(); }, 5000));
    first->start();
    ASSERT_TRUE(waitUntil([&] { return form.state().log.recordCount() >= 3; }, 5000));

    first->closeLine();
    ASSERT_TRUE(waitUntil([&] { return form.link().isReconnecting(); }, 3000));
    // Another device takes the old path; the meter comes back elsewhere.
    VirtualMeter other(makeReplayScenario(framesFrom(9000, 1000)), meterOptions);
    const std::vector<MeterFrame> after = framesFrom(5000, 1000);
    VirtualMeter second(makeReplayScenario(after), meterOptions);
    QFile::remove(stable);
    ASSERT_TRUE(QFile::link(QString::fromStdString(second.devicePath()), stable));
    other.start();
    second.start();
    const int before = form.state().log.recordCount();
    ASSERT_TRUE(waitUntil([&] { return form.state().log.recordCount() >= before + 3; }, 5000));
    const DataRecord &next = form.state().log.record(before + 1);
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const MeterFrame &f) {
        return decodeFrame(f).valueText == next.data;
    })) << "the meter, not the device that took its old path";
    EXPECT_EQ(form.serialControl().devicePath(), stable.toStdString());
    other.stop();
    second.stop();
    form.close();
}

TEST_F(JournalInProgram, AnUnreadableJournalIsToldMovedAsideAndReplaced)
{
    QDir().mkpath(QFileInfo(m_journal).path());
    {
        QFile garbage(m_journal);
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, 'Q'));
    }
    testing::ScriptedServices scripted;
    StartOptions start = startWith({});
    start.virtualMeter = false;
    MainForm form(start, scripted.services());
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.startUpLookUpRun(); }, 5000));
    ASSERT_EQ(scripted.prompts.messages.size(), 1u);
    const std::string &text = scripted.prompts.messages[0].text;
    // Each path on a line of its own: a box never breaks one at a slash.
    EXPECT_EQ(text.rfind("The journal\n" + m_journal.toStdString() +
                             "\ncould not be read; it was moved aside to\n" +
                             m_journal.toStdString() + ".unreadable-",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("\nand a new one started."), std::string::npos);
    const QStringList aside =
        QDir(QFileInfo(m_journal).path()).entryList({QStringLiteral("journal.db.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(QFileInfo(QFileInfo(m_journal).path() + u'/' + aside[0]).size(), 4096);
    form.close();
}

// The history looking at a journal: the program's usual journal is in a
// state folder of the test's own (XDG_STATE_HOME), never the user's.
class LookingAtAJournal : public JournalInProgram
{
protected:
    static constexpr std::int64_t kDay = 24LL * 3600 * 1000;

    void SetUp() override
    {
        JournalInProgram::SetUp();
        m_savedStateHome = qgetenv("XDG_STATE_HOME");
        m_hadStateHome = qEnvironmentVariableIsSet("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", m_dir.filePath(QStringLiteral("xdg")).toLocal8Bit());
        m_usual = m_dir.filePath(QStringLiteral("xdg/ampertrace/journal.db")).toStdString();
    }
    void TearDown() override
    {
        if (m_hadStateHome)
            qputenv("XDG_STATE_HOME", m_savedStateHome);
        else
            qunsetenv("XDG_STATE_HOME");
    }

    // Ended sessions of 20 readings each, recorded `daysAgo` days ago by a
    // recorder's journal writer, in the journal at `path`.
    static void recordLongAgo(const std::filesystem::path &path, int sessions, int daysAgo)
    {
        const std::int64_t then = utcNowMs() - daysAgo * kDay;
        JournalWriter writer(
            path,
            [] {
                return SessionInfo{"/dev/ttyUSB0", false, kRecorderSource, "0.1.0", {}};
            },
            [then] { return then; });
        ASSERT_TRUE(writer.start(0).status);
        for (int s = 0; s < sessions; ++s) {
            int n = 0;
            for (const MeterFrame &frame : framesFrom(20 * s + 1, 20)) {
                ++n;
                testing::storeFrame(writer, n, frame, then + 500 * n);
            }
            writer.logCleared(LogClearCause::User);
        }
        writer.endCleanly();
    }

    static StartOptions parsed(const std::vector<std::string> &arguments)
    {
        StartOptions options = parseStartOptions(arguments);
        EXPECT_EQ(options.action, StartOptions::Action::Run) << options.error;
        return options;
    }

    QByteArray m_savedStateHome;
    bool m_hadStateHome = false;
    std::filesystem::path m_usual;
};

TEST_F(LookingAtAJournal, ACopiedJournalIsOnlyReadAndTheProgramRecordsIntoItsUsualOne)
{
    // The issue's copy: a session 40 days old, in rollback mode.
    const std::filesystem::path copies = m_dir.filePath(QStringLiteral("copies")).toStdString();
    std::filesystem::create_directories(copies);
    recordLongAgo(m_dir.filePath(QStringLiteral("recorder.db")).toStdString(), 1, 40);
    testing::vacuumInto(m_dir.filePath(QStringLiteral("recorder.db")).toStdString(),
                        copies / "copy.db");
    const auto before = testing::folderState(copies);

    const std::vector<MeterFrame> stream = framesFrom(1, 400);
    VirtualMeter meter(makeReplayScenario(stream), tenASecond(stream.size()));
    testing::ScriptedServices scripted;
    MainForm form(parsed({"--history", "last", "--journal", (copies / "copy.db").string(),
                          "--no-virtual-meter", meter.devicePath()}),
                  scripted.services());
    form.show();
    ASSERT_TRUE(waitUntil(
        [&] {
            return form.historyWindow() && form.historyWindow()->shownSession() == 1 &&
                   !form.historyWindow()->isLoading();
        },
        10000));
    EXPECT_EQ(form.historyWindow()->sessionData()->readingCount(), 20) << "read at the first try";
    EXPECT_EQ(form.historyWindow()->messageBox(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return form.serialControl().rThreshold() == 14; }, 5000));
    meter.start();
    ASSERT_TRUE(waitUntil([&] { return form.state().log.recordCount() >= 3; }, 5000));

    // The strip says where the readings go.
    ASSERT_NE(form.journal(), nullptr);
    EXPECT_EQ(form.journal()->path(), m_usual);
    const QLabel *note = form.stripNote().label();
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().contains(QStringLiteral("JOURNAL journal.db")))
        << note->text().toStdString();
    EXPECT_TRUE(note->toolTip().contains(QString::fromStdString(m_usual.string())));
    EXPECT_TRUE(note->toolTip().contains(QString::fromStdString((copies / "copy.db").string())));
    EXPECT_TRUE(scripted.prompts.messages.empty());
    meter.stop();
    const int recorded = form.state().log.recordCount();
    form.close();

    EXPECT_EQ(testing::folderState(copies), before)
        << "not a byte changed, no -wal, -shm or -locks beside it";
    const auto own = journalSessions(QString::fromStdString(m_usual.string()));
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].readings, recorded);
}

TEST_F(LookingAtAJournal, AJournalToLookAtThatIsNotThereIsToldAndNeverMade)
{
    const std::filesystem::path typo = m_dir.filePath(QStringLiteral("copy.bd")).toStdString();
    testing::ScriptedServices scripted;
    // The virtual meter's readings go to the usual journal.
    MainForm form(parsed({"--history", "--journal", typo.string()}), scripted.services());
    form.show();
    ASSERT_TRUE(waitUntil(
        [&] { return form.historyWindow() && form.historyWindow()->messageBox(); }, 10000));
    EXPECT_EQ(
        form.historyWindow()->messageBox()->text(),
        QStringLiteral("There is no journal at %1.").arg(QString::fromStdString(typo.string())));
    ASSERT_TRUE(waitUntil([&] { return form.state().log.recordCount() >= 2; }, 10000));
    form.close();
    EXPECT_FALSE(std::filesystem::exists(typo));
    std::filesystem::path locks = typo;
    locks += "-locks";
    EXPECT_FALSE(std::filesystem::exists(locks));
    const auto own = journalSessions(QString::fromStdString(m_usual.string()));
    ASSERT_EQ(own.size(), 1u);
    EXPECT_TRUE(own[0].info.simulated);
}

TEST_F(LookingAtAJournal, OldSessionsRemovedAreToldOnTheStripAndTheOneShownStays)
{
    recordLongAgo(m_usual, 3, 40);
    testing::ScriptedServices scripted;
    MainForm form(parsed({"--history", "2", "--no-virtual-meter"}), scripted.services());
    form.show();
    ASSERT_TRUE(waitUntil(
        [&] {
            return form.historyWindow() && form.historyWindow()->shownSession() == 2 &&
                   !form.historyWindow()->isLoading();
        },
        10000));
    EXPECT_EQ(form.historyWindow()->sessionData()->readingCount(), 20);
    const QLabel *note = form.stripNote().label();
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().contains(QStringLiteral("2 OLD SESSIONS REMOVED")))
        << note->text().toStdString();
    EXPECT_TRUE(note->toolTip().contains(
        QStringLiteral("Removed 2 sessions older than 30 days from the journal %1")
            .arg(QString::fromStdString(m_usual.string()))))
        << note->toolTip().toStdString();
    form.close();
    const auto left = journalSessions(QString::fromStdString(m_usual.string()));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, 2) << "the session asked for stays";
    EXPECT_EQ(left[0].readings, 20);
}

// Publishing from the program's journal to a real broker (mosquitto on a
// free port of 127.0.0.1).
class PublishingProgram : public JournalInProgram
{
protected:
    void SetUp() override
    {
        if (!testing::brokerInstalled())
            GTEST_SKIP() << "no MQTT broker at " << testing::kBrokerProgram
                         << " (Debian package mosquitto)";
        JournalInProgram::SetUp();
        m_broker = std::make_unique<testing::TestBroker>(m_dir.filePath("broker").toStdString());
    }

    StartOptions publishingWith(const std::string &port) const
    {
        StartOptions start = startWith(port);
        start.publish.address = m_broker->address();
        start.publish.meterId = "bench-7";
        return start;
    }

    void subscribe(const testing::TestSubscriber::Login &login = {})
    {
        m_subscriber =
            std::make_unique<testing::TestSubscriber>(m_broker->port(), "ampertrace/#", login);
        ASSERT_TRUE(waitUntil([&] { return m_subscriber->subscribed(); }, 5000));
    }

    std::vector<QJsonObject> readings() const
    {
        std::vector<QJsonObject> out;
        for (const std::string &payload : m_subscriber->payloadsOf("reading"))
            out.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object());
        return out;
    }

    std::unique_ptr<testing::TestBroker> m_broker;
    std::unique_ptr<testing::TestSubscriber> m_subscriber;
};

TEST_F(PublishingProgram, EveryReadingOfTheLogGoesOutAsShownAndTheStatusFollowsTheLink)
{
    ASSERT_TRUE(m_broker->start({}));
    subscribe();
    const std::vector<MeterFrame> sent = framesFrom(1, 15);
    VirtualMeter meter(makeReplayScenario(sent), tenASecond(sent.size()));
    testing::ScriptedServices scripted;
    MainForm form(publishingWith(meter.devicePath()), scripted.services());
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.serialControl().rThreshold() == 14; }, 5000));
    ASSERT_NE(form.publisher(), nullptr);
    // Online as the strip shows ONLINE: the port open and the link watch armed.
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto status = m_subscriber->payloadsOf("status");
            return !status.empty() && status.back() == "online";
        },
        5000));
    meter.start();
    const LogState &state = form.state();
    ASSERT_TRUE(waitUntil([&] { return state.log.recordCount() == 15; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return readings().size() == 15; }, 5000));
    EXPECT_EQ(m_subscriber->payloadsOf("status").back(), "online");
    const auto got = readings();
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE(i);
        const DataRecord &record = state.log.record(i + 1);
        const Reading decoded = decodeFrame(sent[static_cast<std::size_t>(i)]);
        EXPECT_EQ(got[i].value("number").toInt(), record.number);
        EXPECT_EQ(got[i].value("data").toString().toStdString(), record.data);
        EXPECT_EQ(got[i].value("data").toString().toStdString(), decoded.valueText);
        EXPECT_EQ(got[i].value("unit").toString().toStdString(), record.unit);
        EXPECT_EQ(got[i].value("function").toString().toStdString(), record.function);
        EXPECT_FALSE(got[i].value("simulated").toBool());
    }
    form.close();
    EXPECT_TRUE(
        waitUntil([&] { return m_subscriber->payloadsOf("status").back() == "offline"; }, 5000))
        << "the program's end says offline";
}

TEST_F(PublishingProgram, AKilledProgramsRestoredSessionIsPublishedWhenTheBrokerIsThere)
{
    // Recorded and killed with no broker set up at all.
    const std::vector<MeterFrame> before = framesFrom(1, 6);
    recordThenKill(before);
    ASSERT_TRUE(m_broker->start({}));
    subscribe();
    VirtualMeter meter(makeReplayScenario(framesFrom(50, 2)), tenASecond(2));
    MainForm::Services services;
    ModalDriver modals;
    modals.pressButtonNamed(QStringLiteral("&Restore"));
    MainForm form(publishingWith(meter.devicePath()), services);
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.serialControl().rThreshold() == 14; }, 5000));
    ASSERT_TRUE(modals.done());
    ASSERT_EQ(form.state().log.recordCount(), 6);
    meter.start();
    ASSERT_TRUE(waitUntil([&] { return readings().size() >= 8; }, 10000))
        << readings().size() << " arrived";
    const auto got = readings();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(got[i].value("number").toInt(), i + 1) << "restored ones first, then live";
        EXPECT_EQ(got[i].value("session").toInteger(), got[0].value("session").toInteger());
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(got[i].value("data").toString().toStdString(),
                  decodeFrame(before[static_cast<std::size_t>(i)]).valueText);
    form.close();
}

// Every line of the strip's note is drawn whole inside its box.
void expectEveryLineFits(const QLabel &note)
{
    const QFontMetrics metrics(note.font());
    for (const QString &line : note.text().split(u'\n')) {
        EXPECT_LE(metrics.horizontalAdvance(line), note.width()) << line.toStdString();
        EXPECT_FALSE(line.contains(QChar(0x2026))) << "shortened: " << line.toStdString();
    }
}

TEST_F(PublishingProgram, ABrokerThatIsAwayIsOnTheStripsNoteUntilItIsBack)
{
    ASSERT_TRUE(m_broker->start({}));
    m_broker->stop(); // its port stays the test's
    const std::vector<MeterFrame> sent = framesFrom(1, 40);
    VirtualMeter meter(makeReplayScenario(sent), tenASecond(sent.size()));
    testing::ScriptedServices scripted;
    MainForm form(publishingWith(meter.devicePath()), scripted.services());
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.serialControl().rThreshold() == 14; }, 5000));
    meter.start();
    const QLabel *note = form.stripNote().label();
    ASSERT_TRUE(waitUntil(
        [&] { return note->text().contains(QStringLiteral("BROKER UNREACHABLE")); }, 10000))
        << note->text().toStdString();
    EXPECT_TRUE(note->isVisible());
    expectEveryLineFits(*note);
    EXPECT_TRUE(note->toolTip().contains(QStringLiteral("MQTT unreachable: ")))
        << note->toolTip().toStdString();
    EXPECT_TRUE(scripted.prompts.messages.empty()) << "no box stops the recording";

    ASSERT_TRUE(m_broker->restart());
    ASSERT_TRUE(waitUntil([&] { return note->isHidden(); }, 10000))
        << "the line goes once the broker is back: " << note->text().toStdString();
    form.close();
}

TEST_F(PublishingProgram, ARefusedLoginIsOnTheStripsNoteAndRecordingGoesOn)
{
    ASSERT_TRUE(m_broker->start({false, "lab", "right-pass", {}}));
    const QString credentials = m_dir.filePath("broker.credentials");
    std::ofstream(credentials.toStdString()) << "lab\nwrong-pass\n";
    ::chmod(credentials.toLocal8Bit().constData(), 0600);
    const std::vector<MeterFrame> sent = framesFrom(1, 30);
    VirtualMeter meter(makeReplayScenario(sent), tenASecond(sent.size()));
    testing::ScriptedServices scripted;
    StartOptions start = publishingWith(meter.devicePath());
    start.publish.credentialsFile = credentials.toStdString();
    MainForm form(start, scripted.services());
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.serialControl().rThreshold() == 14; }, 5000));
    meter.start();
    const QLabel *note = form.stripNote().label();
    ASSERT_TRUE(waitUntil(
        [&] { return note->text().contains(QStringLiteral("BROKER LOGIN REFUSED")); }, 10000))
        << note->text().toStdString();
    EXPECT_TRUE(note->isVisible());
    expectEveryLineFits(*note);
    EXPECT_FALSE(note->toolTip().contains(QStringLiteral("wrong-pass")));
    const int told = form.state().log.recordCount();
    ASSERT_TRUE(waitUntil([&] { return form.state().log.recordCount() >= told + 3; }, 5000))
        << "recording goes on";
    EXPECT_TRUE(scripted.prompts.messages.empty()) << "no box stops the recording";
    form.close();
    EXPECT_EQ(journaledReadings(m_journal), form.state().log.recordCount())
        << "the journal keeps them for a later run";
}

} // namespace
} // namespace ampertrace
