// The program and the recorder record through one flow: the same frames,
// fed to the program's window as its receive handler feeds it and to the
// recorder's chain as its reception feeds it, give the same records in the
// journal, the same CSV rows and the same JSON objects (but for the moment
// and the session), and the panel shows the texts of the record made.
#include "app/main_form.h"
#include "cli/cli_commands.h"
#include "datalog/recording_pipeline.h"
#include "decoder/decode_frame.h"
#include "journal/journal.h"
#include "link/receive_handler.h"
#include "log/log_writers.h"
#include "panel/show_form.h"
#include "recorder/recording_chain.h"
#include "tests/support/event_wait.h"
#include "tests/support/frame_records.h"
#include "tests/support/journal_contents.h"
#include "tests/support/scripted_services.h"
#include "tests/support/test_files.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace ampertrace
{
namespace
{

// Frames as a meter sends them: a voltage, one with a function text but no
// unit (the alternate current label), one with neither (a function code
// without an entry: the texts of the frame before stay), an overload, a
// negative reading of another range, one of another quantity, and an
// overload beyond the low end (-OL: the overload with the minus sign).
std::vector<MeterFrame> tableOfFrames()
{
    FrameFields altLabel;
    altLabel.functionCode = 13;
    altLabel.altCurrentFlag = true;
    altLabel.digits = {0, 0, 1, 0, 0};
    FrameFields noEntry;
    noEntry.functionCode = 7;
    noEntry.rangeCode = 1;
    noEntry.digits = {1, 2, 3, 4, 5};
    FrameFields milliamps;
    milliamps.functionCode = 15;
    milliamps.digits = {0, 1, 2, 3, 4};
    return {testing::voltageFrame(12345),
            encodeFrame(altLabel),
            encodeFrame(noEntry),
            testing::overloadFrame(),
            testing::voltageFrame(1534, 1, true),
            testing::voltageFrame(0),
            encodeFrame(milliamps),
            encodeFrame(noEntry),
            testing::voltageOverloadFrame(12022, 1, true)};
}

std::vector<QJsonObject> jsonObjects(const std::string &lines)
{
    std::vector<QJsonObject> objects;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            objects.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    return objects;
}

TEST(OneRecordingFlow, TheProgramAndTheRecorderMakeTheSameRecordOfEveryFrame)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string programJournal = dir.filePath("program.db").toStdString();
    const std::string recorderJournal = dir.filePath("recorder.db").toStdString();
    const std::vector<MeterFrame> frames = tableOfFrames();
    testing::ScriptedServices scripted;

    // The program: its journal on, no meter and no virtual one (nothing else
    // comes in), the frames given to the steps its receive handler runs for
    // each one.
    {
        StartOptions start;
        start.journal = true;
        start.journalPath = programJournal;
        start.virtualMeter = false;
        MainForm form(start, scripted.services());
        form.show();
        ASSERT_TRUE(testing::waitUntil([&] { return form.startUpLookUpRun(); }, 5000));
        const ReceiveSteps steps = form.pipeline().receiveSteps();
        for (const MeterFrame &frame : frames) {
            steps.openRecord(frame);
            const Reading reading = decodeFrame(frame);
            steps.applyReading(reading);
            steps.recordReading(reading);
            const DataRecord &made = form.state().log.record(form.state().log.recordCount());
            EXPECT_EQ(form.showForm().functionCaption().toStdString(), made.function)
                << "the panel shows the record's function";
            EXPECT_EQ(form.showForm().unitCaption().toStdString(), made.unit)
                << "the panel shows the record's unit";
        }
        ASSERT_TRUE(writeCsvExport(form.state().log, dir.filePath("program.csv").toStdString()));
        form.close();
    }

    // The recorder: its chain, given the frames as its reception gives them.
    RecordOptions options;
    options.journalPath = recorderJournal;
    options.jsonlPath = dir.filePath("recorder.jsonl").toStdString();
    options.csvPath = dir.filePath("recorder.csv").toStdString();
    {
        std::string told;
        RecordingChain chain(
            options, "/dev/ttyUSB0", false, std::nullopt, scripted.clock,
            [&told](const RecordingNotice &notice) { told += notice.text + '\n'; },
            [&told](const std::string &why) { told += why + '\n'; });
        std::string error;
        ASSERT_TRUE(chain.openFiles(error)) << error;
        chain.startJournal();
        for (const MeterFrame &frame : frames)
            chain.record(decodeFrame(frame), frame);
        chain.finish(SessionEnd::Clean, std::chrono::milliseconds(0));
        EXPECT_EQ(told, "");
    }

    // The journal: the same records, field by field.
    const auto programSessions = testing::journalSessions(programJournal);
    const auto recorderSessions = testing::journalSessions(recorderJournal);
    ASSERT_EQ(programSessions.size(), 1u);
    ASSERT_EQ(recorderSessions.size(), 1u);
    EXPECT_EQ(programSessions[0].info.source, kProgramSource);
    EXPECT_EQ(recorderSessions[0].info.source, kRecorderSource);
    const auto fromProgram = testing::journalRecords(programJournal, programSessions[0].id);
    const auto fromRecorder = testing::journalRecords(recorderJournal, recorderSessions[0].id);
    ASSERT_EQ(fromProgram.size(), frames.size());
    ASSERT_EQ(fromRecorder.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const JournalRecord &p = fromProgram[i];
        const JournalRecord &r = fromRecorder[i];
        EXPECT_EQ(p.number, static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(r.number, p.number);
        EXPECT_EQ(r.function, p.function);
        EXPECT_EQ(r.data, p.data);
        EXPECT_EQ(r.value, p.value);
        EXPECT_EQ(r.unit, p.unit);
        EXPECT_EQ(r.time, p.time);
        EXPECT_EQ(r.gridFunction, p.gridFunction);
        EXPECT_EQ(r.gridUnit, p.gridUnit);
        EXPECT_EQ(r.frame, frames[i]);
        EXPECT_EQ(p.frame, frames[i]);
    }
    // The texts carried over frames that set none, as a panel shows them.
    EXPECT_EQ(fromProgram[1].unit, fromProgram[0].unit) << "no unit in the frame: the last one";
    EXPECT_EQ(fromProgram[2].function, fromProgram[1].function) << "no function: the last one";
    EXPECT_EQ(fromProgram[3].data, ".OL");

    // The CSV: the data window's export of the program's log and the
    // recorder's file are the same bytes.
    EXPECT_EQ(testing::readFile(dir.filePath("program.csv").toStdString()),
              testing::readFile(options.csvPath));

    // The JSON lines: the recorder's file, and the program's session as the
    // journal's export writes it, object by object but for time and session.
    std::ostringstream exported;
    std::ostringstream err;
    std::istringstream in;
    ASSERT_EQ(runCli({"journal", "export", std::to_string(programSessions[0].id), "--jsonl", "-",
                      "--journal", programJournal},
                     in, exported, err),
              kExitOk)
        << err.str();
    const auto programJson = jsonObjects(exported.str());
    const auto recorderJson = jsonObjects(testing::readFile(options.jsonlPath));
    ASSERT_EQ(programJson.size(), frames.size());
    ASSERT_EQ(recorderJson.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        QJsonObject p = programJson[i];
        QJsonObject r = recorderJson[i];
        EXPECT_EQ(p.value("session").toInteger(), programSessions[0].id);
        EXPECT_EQ(r.value("session").toInteger(), recorderSessions[0].id);
        for (const char *differs : {"session", "time"}) {
            p.remove(QLatin1String(differs));
            r.remove(QLatin1String(differs));
        }
        EXPECT_EQ(p, r) << QJsonDocument(p).toJson().toStdString() << " vs "
                        << QJsonDocument(r).toJson().toStdString();
    }
    EXPECT_TRUE(programJson[3].value("value").isNull()) << "an overload's value is null";

    // Values in the base unit of their quantity, for other systems: none for
    // a frame that names no range (its log unit is an earlier frame's), nor
    // for an overload, which says which end of its range it lies beyond.
    const struct {
        std::optional<double> value;
        const char *unit;     // null: none
        const char *overload; // null: false
    } base[] = {
        {1.2345, "V", nullptr},     {{}, nullptr, nullptr}, {{}, nullptr, nullptr},
        {{}, "\u03A9", "positive"}, {-1.534, "V", nullptr}, {0.0, "V", nullptr},
        {0.001234, "A", nullptr},   {{}, nullptr, nullptr}, {{}, "V", "negative"},
    };
    ASSERT_EQ(std::size(base), programJson.size());
    for (std::size_t i = 0; i < programJson.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonValue value = programJson[i].value("base_value");
        const QJsonValue unit = programJson[i].value("base_unit");
        if (base[i].value)
            EXPECT_DOUBLE_EQ(value.toDouble(-99), *base[i].value);
        else
            EXPECT_TRUE(value.isNull());
        if (base[i].unit)
            EXPECT_EQ(unit.toString().toStdString(), base[i].unit);
        else
            EXPECT_TRUE(unit.isNull());
        const QJsonValue overload = programJson[i].value("overload");
        if (base[i].overload)
            EXPECT_EQ(overload.toString().toStdString(), base[i].overload);
        else
            EXPECT_EQ(overload, QJsonValue(false));
    }
    EXPECT_TRUE(programJson[8].value("value").isNull()) << "-OL has no value either";
}

} // namespace
} // namespace ampertrace
