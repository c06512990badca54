// One recording flow: both programs build their recording chain with one
// function (recording/recording_chain.h). One table of frames, each with the
// journal row, the JSON line and the CSV row it must give, runs through that
// function as the recorder builds it and as the program builds it (the
// link's hand-off, chain.record, for each frame), and each output is held
// against the table: the journal's rows, the recorder's JSON lines and CSV
// file, the program's session as the journal's export writes it and the
// data window's CSV export. The panel and the grid show the record made.
#include "app/main_form.h"
#include "cli/cli_commands.h"
#include "datalog/data_form.h"
#include "decoder/decode_frame.h"
#include "decoder/reading_json.h"
#include "journal/journal.h"
#include "log/log_writers.h"
#include "panel/show_form.h"
#include "platform/grid/data_grid.h"
#include "recording/recording_chain.h"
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

// A frame and what recording it gives, the clock reading 2024-05-03 14:07:09.
struct Row {
    const char *what;
    MeterFrame frame;
    // The journal's row: the record's texts and value, then the grid's texts
    // (empty where the frame set none).
    const char *function;
    const char *data;
    double value;
    const char *unit;
    const char *gridFunction;
    const char *gridUnit;
    // The JSON line but for its session, time and decoded reading (which is
    // the decoder's JSON of the frame).
    const char *json;
    // The CSV row, without its line end.
    const char *csv;
};

MeterFrame frameOf(int functionCode, int rangeCode, std::array<int, 5> digits,
                   bool altCurrent = false)
{
    FrameFields f;
    f.functionCode = functionCode;
    f.rangeCode = rangeCode;
    f.digits = digits;
    f.altCurrentFlag = altCurrent;
    return encodeFrame(f);
}

// Frames as a meter sends them: a voltage, one with a function text but no
// unit (the alternate current label), one with neither (a function code
// without an entry: the texts of the frame before stay), an overload, a
// negative reading of another range, a zero, another quantity, no entry
// again, and an overload beyond the low end (-OL: the overload with the
// minus sign).
const std::vector<Row> &table()
{
    static const std::vector<Row> rows = {
        {"a voltage", testing::voltageFrame(12345), "Voltage", "1.2345", 1.2345, "V", "Voltage",
         "V",
         R"({"number":1,"function":"Voltage","data":"1.2345","value":1.2345,"unit":"V",)"
         R"("base_value":1.2345,"base_unit":"V","overload":false,"simulated":false})",
         R"(1,"Voltage",1.2345,"V","2024-05-03\14:07:09")"},
        {"the alternate current label: a function text, no unit",
         frameOf(13, 0, {0, 0, 1, 0, 0}, true), "220.00/2200.0A", "00100", 100, "V", "", "",
         R"({"number":2,"function":"220.00/2200.0A","data":"00100","value":100,"unit":"V",)"
         R"("base_value":null,"base_unit":null,"overload":false,"simulated":false})",
         R"(2,"220.00/2200.0A",100,"V","2024-05-03\14:07:09")"},
        {"no entry: the texts before stay", frameOf(7, 1, {1, 2, 3, 4, 5}), "220.00/2200.0A",
         "12345", 12345, "V", "", "",
         R"({"number":3,"function":"220.00/2200.0A","data":"12345","value":12345,"unit":"V",)"
         R"("base_value":null,"base_unit":null,"overload":false,"simulated":false})",
         R"(3,"220.00/2200.0A",12345,"V","2024-05-03\14:07:09")"},
        {"an overload: no value, the unit of its range", testing::overloadFrame(), "ohm", ".OL", 0,
         "k\u03A9", "ohm", "k\u03A9",
         R"({"number":4,"function":"ohm","data":".OL","value":null,"unit":"k\u03A9",)"
         R"("base_value":null,"base_unit":"\u03A9","overload":"positive","simulated":false})",
         "4,\"ohm\",.OL,\"k\u03A9\",\"2024-05-03\\14:07:09\""},
        {"negative, another range", testing::voltageFrame(1534, 1, true), "Voltage", "-01.534",
         -1.534, "V", "Voltage", "V",
         R"({"number":5,"function":"Voltage","data":"-01.534","value":-1.534,"unit":"V",)"
         R"("base_value":-1.534,"base_unit":"V","overload":false,"simulated":false})",
         R"(5,"Voltage",-1.534,"V","2024-05-03\14:07:09")"},
        {"zero", testing::voltageFrame(0), "Voltage", "0.0000", 0, "V", "Voltage", "V",
         R"({"number":6,"function":"Voltage","data":"0.0000","value":0,"unit":"V",)"
         R"("base_value":0,"base_unit":"V","overload":false,"simulated":false})",
         R"(6,"Voltage",0,"V","2024-05-03\14:07:09")"},
        {"milliamperes: the base value in amperes", frameOf(15, 0, {0, 1, 2, 3, 4}), "mA Current",
         "01.234", 1.234, "mA", "mA Current", "mA",
         R"({"number":7,"function":"mA Current","data":"01.234","value":1.234,"unit":"mA",)"
         R"("base_value":0.001234,"base_unit":"A","overload":false,"simulated":false})",
         R"(7,"mA Current",1.234,"mA","2024-05-03\14:07:09")"},
        {"no entry again: no base value in the carried unit", frameOf(7, 1, {1, 2, 3, 4, 5}),
         "mA Current", "12345", 12345, "mA", "", "",
         R"({"number":8,"function":"mA Current","data":"12345","value":12345,"unit":"mA",)"
         R"("base_value":null,"base_unit":null,"overload":false,"simulated":false})",
         R"(8,"mA Current",12345,"mA","2024-05-03\14:07:09")"},
        {"-OL: no value, beyond the low end", testing::voltageOverloadFrame(12022, 1, true),
         "Voltage", ".OL", -12.022, "V", "Voltage", "V",
         R"({"number":9,"function":"Voltage","data":".OL","value":null,"unit":"V",)"
         R"("base_value":null,"base_unit":"V","overload":"negative","simulated":false})",
         R"(9,"Voltage",.OL,"V","2024-05-03\14:07:09")"},
    };
    return rows;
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

QJsonObject jsonObject(const std::string &text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

std::vector<std::string> csvRows(const std::string &file)
{
    std::vector<std::string> rows;
    std::istringstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        rows.push_back(line);
    }
    return rows;
}

// The journal's rows of its only session, against the table.
void expectJournalRows(const std::string &journal, const std::string &source)
{
    const auto sessions = testing::journalSessions(journal);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].info.source, source);
    const auto records = testing::journalRecords(journal, sessions[0].id);
    ASSERT_EQ(records.size(), table().size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Row &row = table()[i];
        const JournalRecord &r = records[i];
        SCOPED_TRACE(row.what);
        EXPECT_EQ(r.number, static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(r.function, row.function);
        EXPECT_EQ(r.data, row.data);
        EXPECT_DOUBLE_EQ(r.value, row.value);
        EXPECT_EQ(r.unit, row.unit);
        EXPECT_EQ(r.time, "2024-05-03\\14:07:09");
        EXPECT_EQ(r.gridFunction, row.gridFunction);
        EXPECT_EQ(r.gridUnit, row.gridUnit);
        EXPECT_EQ(r.frame, row.frame);
    }
}

// JSON lines of one session against the table.
void expectJsonLines(const std::string &lines, std::int64_t session)
{
    const std::vector<QJsonObject> objects = jsonObjects(lines);
    ASSERT_EQ(objects.size(), table().size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const Row &row = table()[i];
        SCOPED_TRACE(row.what);
        QJsonObject object = objects[i];
        EXPECT_EQ(object.take(QStringLiteral("session")).toInteger(), session);
        EXPECT_TRUE(object.take(QStringLiteral("time")).isString());
        EXPECT_EQ(object.take(QStringLiteral("decoded")).toObject(),
                  jsonObject(readingJson(decodeFrame(row.frame))));
        EXPECT_EQ(object, jsonObject(row.json)) << QJsonDocument(object).toJson().toStdString();
    }
}

// CSV rows after the header against the table.
void expectCsvRows(const std::string &file)
{
    const std::vector<std::string> rows = csvRows(file);
    ASSERT_EQ(rows.size(), table().size() + 1);
    EXPECT_EQ(rows[0] + "\r\n", kCsvHeaderLine);
    for (std::size_t i = 0; i < table().size(); ++i)
        EXPECT_EQ(rows[i + 1], table()[i].csv) << table()[i].what;
}

TEST(OneRecordingFlow, TheRecordersChainGivesTheTablesJournalRowsJsonLinesAndCsvRows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string journal = dir.filePath("recorder.db").toStdString();
    const std::string jsonl = dir.filePath("recorder.jsonl").toStdString();
    const std::string csv = dir.filePath("recorder.csv").toStdString();
    const FixedStampClock clock{StampText{"2024-05-03", "14:07:09"}};

    // As the recorder asks for it: its journal, JSON lines and CSV.
    RecordingChain::Options options;
    options.source = kRecorderSource;
    options.journalPath = journal;
    options.jsonlPath = jsonl;
    options.csvPath = csv;
    options.port = [] { return std::string("/dev/ttyUSB0"); };
    options.simulated = [] { return false; };
    std::string told;
    RecordingChain::Outputs outputs;
    outputs.told = [&told](const RecordingNotice &notice) { told += notice.text + '\n'; };
    outputs.filesFailed = [&told](const std::string &why) { told += why + '\n'; };
    {
        RecordingChain chain(std::move(options), clock, std::move(outputs));
        std::string error;
        ASSERT_TRUE(chain.openFiles(error)) << error;
        chain.startJournal();
        for (const Row &row : table())
            chain.record(decodeFrame(row.frame), row.frame);
        chain.finish(SessionEnd::Clean, std::chrono::milliseconds(0));
    }
    EXPECT_EQ(told, "");

    expectJournalRows(journal, kRecorderSource);
    expectJsonLines(testing::readFile(jsonl), testing::journalSessions(journal).at(0).id);
    expectCsvRows(testing::readFile(csv));
}

TEST(OneRecordingFlow, TheProgramsChainGivesTheSameAndItsWindowsShowEachRecord)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string journal = dir.filePath("program.db").toStdString();
    testing::ScriptedServices scripted;

    // The program: its journal on, no meter and no virtual one (nothing else
    // comes in); each frame handed to its chain as the link hands it.
    StartOptions start;
    start.journal = true;
    start.journalPath = journal;
    start.virtualMeter = false;
    MainForm form(start, scripted.services());
    form.show();
    ASSERT_TRUE(testing::waitUntil([&] { return form.startUpLookUpRun(); }, 5000));
    const GridModel &cells = form.dataForm().grid().cells();
    for (const Row &row : table()) {
        SCOPED_TRACE(row.what);
        form.chain().record(decodeFrame(row.frame), row.frame);
        EXPECT_EQ(form.showForm().functionCaption().toStdString(), row.function)
            << "the panel shows the record's function";
        EXPECT_EQ(form.showForm().unitCaption().toStdString(), row.unit)
            << "the panel shows the record's unit";
        EXPECT_EQ(cells.cell(1, 1).toStdString(), row.gridFunction);
        EXPECT_EQ(cells.cell(1, 2).toStdString(), row.data);
        EXPECT_EQ(cells.cell(1, 3).toStdString(), row.gridUnit);
    }
    const std::string csv = dir.filePath("program.csv").toStdString();
    ASSERT_TRUE(writeCsvExport(form.state().log, csv));
    form.close();

    expectJournalRows(journal, kProgramSource);
    expectCsvRows(testing::readFile(csv));
    // The JSON lines of the program's session, as the journal's export writes them.
    const std::int64_t session = testing::journalSessions(journal).at(0).id;
    std::ostringstream exported;
    std::ostringstream err;
    std::istringstream in;
    ASSERT_EQ(
        runCli({"journal", "export", std::to_string(session), "--jsonl", "-", "--journal", journal},
               in, exported, err),
        kExitOk)
        << err.str();
    expectJsonLines(exported.str(), session);
}

} // namespace
} // namespace ampertrace
