// The recorder against virtual meters on pseudo-terminals: what it writes
// equals what the meter sent, it survives an unplug, it ends whole on
// SIGTERM, and it exits with its documented statuses.
#include "decoder/decode_frame.h"
#include "journal/journal.h"
#include "log/iso_time.h"
#include "log/log_writers.h"
#include "recorder/recorder.h"
#include "simulator/meter_scenarios.h"
#include "simulator/virtual_meter.h"
#include "tests/journal/journal_test_support.h"
#include "tests/support/event_wait.h"
#include "tests/support/fixture_device_tree.h"
#include "tests/support/frame_records.h"
#include "tests/support/journal_contents.h"
#include "tests/support/journal_damage.h"
#include "tests/support/shown_readings.h"
#include "tests/support/test_files.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <unistd.h>

namespace ampertrace
{
namespace
{

std::vector<MeterFrame> framesFrom(int first, int count)
{
    std::vector<MeterFrame> frames;
    for (int i = first; i < first + count; ++i)
        frames.push_back(testing::voltageFrame(i * 1789 % 22000, 0, i % 4 == 0));
    return frames;
}

// A reading in volts on the 2.2000 V range (display digits in tenths of a millivolt).
MeterFrame volts(double v)
{
    return testing::voltageFrame(static_cast<int>(v * 10000 + 0.5), 0);
}

// Readings that cross the limit V < 1.0 four times (1 % deadband): raised at
// 0.9 V, cleared at 1.2 V, raised again at 0.95 V, cleared again; then
// `trailing` more at 1.2 V. Enough at 1.2 V first that frames lost while the
// link aligns change nothing.
std::vector<MeterFrame> alarmingFrames(int trailing = 3)
{
    std::vector<MeterFrame> frames;
    for (double v : {1.2, 1.2, 1.2, 1.2, 0.9, 0.9, 1.2, 1.2, 0.95, 1.2})
        frames.push_back(volts(v));
    for (int i = 0; i < trailing; ++i)
        frames.push_back(volts(1.2));
    return frames;
}

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class RecorderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = testing::makeTempFolder("ampertrace-recorder");
        ASSERT_FALSE(m_folder.empty());
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    RecordOptions optionsFor(const std::string &port) const
    {
        RecordOptions options;
        options.port = port;
        options.journalPath = (m_folder / "journal.db").string();
        options.jsonlPath = (m_folder / "readings.jsonl").string();
        options.csvPath = (m_folder / "readings.csv").string();
        return options;
    }

    int record(const RecordOptions &options)
    {
        Recorder recorder(options, m_err, false);
        return recorder.run();
    }

    std::vector<SessionSummary> sessions() const
    {
        return testing::journalSessions(m_folder / "journal.db");
    }

    std::vector<JournalRecord> records(std::int64_t session) const
    {
        return testing::journalRecords(m_folder / "journal.db", session);
    }

    // Every recorded frame is one the meter sent, in the order sent.
    static void expectInOrderOf(const std::vector<JournalRecord> &got,
                                const std::vector<MeterFrame> &sent)
    {
        std::vector<MeterFrame> frames;
        for (const JournalRecord &r : got)
            frames.push_back(r.frame);
        for (std::size_t i : testing::framesNotSentInOrder(frames, sent))
            ADD_FAILURE() << "reading " << got[i].number << " (" << got[i].data
                          << ") is no frame the meter sent, or out of order";
    }

    std::filesystem::path m_folder;
    std::ostringstream m_err;
};

TEST_F(RecorderTest, EveryReadingWrittenIsWhatTheMeterSentThroughJitterAndFaults)
{
    const std::vector<MeterFrame> sent = framesFrom(1, 100);
    VirtualMeterOptions meterOptions;
    meterOptions.rate = 25;
    meterOptions.usbBridge = true;
    meterOptions.jitter = std::chrono::milliseconds(2);
    meterOptions.faults = true;
    meterOptions.count = sent.size();
    VirtualMeter meter(makeReplayScenario(sent), meterOptions);
    RecordOptions options = optionsFor(meter.devicePath());
    options.durationSeconds = 100 / 25.0 + 1.5;
    QTimer::singleShot(300, [&] { meter.start(); });
    ASSERT_EQ(record(options), 0) << m_err.str();

    const auto all = sessions();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].end, SessionEnd::Clean);
    EXPECT_EQ(all[0].info.source, kRecorderSource);
    EXPECT_FALSE(all[0].info.simulated) << "a port given is real as far as the recorder knows";
    const auto got = records(all[0].id);
    // Faults cost a frame or two each, never a wrong reading.
    EXPECT_GE(got.size(), 80u) << meter.framesWithAFault() << " frames with a fault";
    expectInOrderOf(got, sent);

    const auto jsonl = linesOf(testing::readFile(options.jsonlPath));
    const auto csv = linesOf(testing::readFile(options.csvPath));
    ASSERT_EQ(jsonl.size(), got.size());
    ASSERT_EQ(csv.size(), got.size() + 1);
    EXPECT_EQ(csv[0] + "\n",
              std::string(kCsvHeaderLine).substr(0, kCsvHeaderLine.size() - 2) + "\r\n");
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        const Reading again = decodeFrame(got[i].frame);
        EXPECT_EQ(got[i].number, static_cast<std::int32_t>(i + 1)) << "numbers run on";
        EXPECT_EQ(got[i].data, again.valueText);
        EXPECT_EQ(got[i].value, again.value);
        const std::string prefix = "{\"session\":" + std::to_string(all[0].id) +
                                   ",\"number\":" + std::to_string(i + 1) + ",\"time\":\"";
        EXPECT_EQ(jsonl[i].rfind(prefix, 0), 0u) << jsonl[i];
        EXPECT_NE(jsonl[i].find("\"data\":\"" + again.valueText + "\""), std::string::npos);
        EXPECT_NE(jsonl[i].find("\"value\":" + csvNumber(again.value) + ","), std::string::npos);
        DataRecord row{got[i].number, got[i].value, got[i].function,
                       got[i].time,   got[i].unit,  got[i].data};
        std::string expected;
        appendCsvRow(expected, row);
        EXPECT_EQ(csv[i + 1] + "\n", expected) << "as the program's export writes it";
    }
}

TEST_F(RecorderTest, AnUnpluggedMeterIsWatchedForAndRecordingGoesOnInTheSameSession)
{
    const std::vector<MeterFrame> before = framesFrom(1, 1000);
    const std::vector<MeterFrame> after = framesFrom(2000, 1000);
    VirtualMeterOptions meterOptions;
    meterOptions.rate = 10;
    auto first = std::make_unique<VirtualMeter>(makeReplayScenario(before), meterOptions);
    std::unique_ptr<VirtualMeter> second;
    // The port as a stable name, as /dev/serial/by-id gives one.
    const std::filesystem::path link = m_folder / "meter";
    std::filesystem::create_symlink(first->devicePath(), link);
    RecordOptions options = optionsFor(link.string());
    options.durationSeconds = 6.5;
    std::chrono::steady_clock::time_point returned;
    QTimer::singleShot(300, [&] { first->start(); });
    QTimer::singleShot(1800, [&] { first->closeLine(); }); // unplugged
    QTimer::singleShot(3300, [&] {
        second = std::make_unique<VirtualMeter>(makeReplayScenario(after), meterOptions);
        const std::filesystem::path fresh = m_folder / "meter.new";
        std::filesystem::create_symlink(second->devicePath(), fresh);
        std::filesystem::rename(fresh, link); // back, under another device
        returned = std::chrono::steady_clock::now();
        second->start();
    });
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(record(options), 0) << m_err.str();

    const std::string said = m_err.str();
    EXPECT_NE(said.find("OFFLINE: " + link.string() + " went away"), std::string::npos) << said;
    EXPECT_NE(said.find("ONLINE: " + link.string() + " back after"), std::string::npos) << said;

    const auto all = sessions();
    ASSERT_EQ(all.size(), 1u) << "one session across the unplug";
    const auto got = records(all[0].id);
    std::size_t fromFirst = 0;
    std::vector<JournalRecord> fromSecond;
    for (const JournalRecord &r : got) {
        if (std::find(before.begin(), before.end(), r.frame) != before.end())
            ++fromFirst;
        else
            fromSecond.push_back(r);
    }
    EXPECT_GE(fromFirst, 8u);
    ASSERT_GE(fromSecond.size(), 10u);
    expectInOrderOf(fromSecond, after);
    for (std::size_t i = 1; i < got.size(); ++i)
        EXPECT_EQ(got[i].number, got[i - 1].number + 1);
    // Back within 2 s of the meter's return (and one frame time).
    const auto returnedMs = utcNowMs() - std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - returned)
                                             .count();
    EXPECT_LE(fromSecond.front().utcMs - returnedMs, 2100);
    (void)started;

    Journal journal;
    ASSERT_TRUE(journal.open(m_folder / "journal.db", Journal::OpenOptions{false}));
    std::vector<JournalEvent> events;
    ASSERT_TRUE(journal.events(all[0].id, events));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, "port-lost");
    EXPECT_EQ(events[1].kind, "port-back");
    EXPECT_LE(events[1].atMs - returnedMs, 2000);
}

// On a terminal the status is one line rewritten in place: never wider than
// the terminal (so it never wraps and scrolls), cleared before a message of
// its own line, and "1 reading" for one. The width is counted in characters,
// and a line is never cut inside one.
TEST_F(RecorderTest, TheStatusLineOnATerminalStaysOneLineAndKeepsOutOfTheMessages)
{
    VirtualMeterOptions meterOptions;
    meterOptions.rate = 10;
    // Kilohms: the unit's sign takes two bytes and one column.
    std::vector<MeterFrame> kilohms;
    for (int i = 1; i <= 200; ++i)
        kilohms.push_back(testing::resistanceFrame(i * 1789 % 22000, 1));
    VirtualMeter meter(makeReplayScenario(kilohms), meterOptions);
    RecordOptions options = optionsFor(meter.devicePath());
    options.durationSeconds = 3.5;
    QTimer::singleShot(300, [&] { meter.start(); });
    QTimer::singleShot(1200, [&] { meter.stop(); });
    // ioctl on a test's standard error finds no terminal: the width comes from COLUMNS.
    ::setenv("COLUMNS", "50", 1);
    const int status = [&] {
        Recorder recorder(options, m_err, true);
        return recorder.run();
    }();
    ::unsetenv("COLUMNS");
    ASSERT_EQ(status, 0) << m_err.str();

    // What a 50-column terminal shows: each clear starts the line afresh.
    const std::string said = m_err.str();
    const std::string clear = "\r\033[K";
    std::vector<std::string> drawn; // each text drawn after a clear, up to the next clear
    for (std::size_t at = said.find(clear); at != std::string::npos;) {
        const std::size_t next = said.find(clear, at + clear.size());
        drawn.push_back(said.substr(at + clear.size(), next == std::string::npos
                                                           ? std::string::npos
                                                           : next - at - clear.size()));
        at = next;
    }
    int statusLines = 0;
    for (const std::string &text : drawn) {
        SCOPED_TRACE(text);
        if (text.find('\n') == std::string::npos) {
            ++statusLines; // the status, rewritten in place
            const QString shown =
                QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
            EXPECT_EQ(shown.toStdString(), text) << "cut inside a character";
            EXPECT_LT(shown.size(), 50) << "wider than the terminal";
        } else {
            // A message: alone on its line, nothing of the status before it.
            EXPECT_EQ(text.find("readings,"), std::string::npos);
            EXPECT_EQ(text.find(" reading,"), std::string::npos);
        }
    }
    EXPECT_GE(statusLines, 2) << said;
    EXPECT_NE(said.find("ended: "), std::string::npos);
    EXPECT_EQ(said.find("1 readings"), std::string::npos) << said;
}

TEST_F(RecorderTest, OneReadingIsOneReading)
{
    VirtualMeterOptions meterOptions;
    meterOptions.rate = 10;
    VirtualMeter meter(makeReplayScenario(framesFrom(1, 50)), meterOptions);
    RecordOptions options = optionsFor(meter.devicePath());
    options.count = 1;
    options.durationSeconds = 5;
    QTimer::singleShot(300, [&] { meter.start(); });
    ASSERT_EQ(record(options), 0) << m_err.str();
    EXPECT_NE(m_err.str().find("ended: 1 reading\n"), std::string::npos) << m_err.str();
}

TEST_F(RecorderTest, AMeterBackUnderAnotherPathIsFoundByItsStableName)
{
    VirtualMeterOptions meterOptions;
    meterOptions.rate = 10;
    auto first =
        std::make_unique<VirtualMeter>(makeReplayScenario(framesFrom(1, 1000)), meterOptions);
    const std::filesystem::path byId = m_folder / "by-id";
    std::filesystem::create_directories(byId);
    const std::filesystem::path stable = byId / "usb-Meter_Bridge_0001-if00-port0";
    std::filesystem::create_symlink(first->devicePath(), stable);
    // The port as the user gave it: the device's own path.
    RecordOptions options = optionsFor(first->devicePath());
    options.stableNames = byId.string();
    options.durationSeconds = 6;
    const std::vector<MeterFrame> after = framesFrom(3000, 1000);
    std::unique_ptr<VirtualMeter> other, second;
    QTimer::singleShot(300, [&] { first->start(); });
    QTimer::singleShot(1500, [&] {
        first->closeLine();
        // Another device takes the old path's place; the meter comes back elsewhere.
        other =
            std::make_unique<VirtualMeter>(makeReplayScenario(framesFrom(9000, 10)), meterOptions);
        second = std::make_unique<VirtualMeter>(makeReplayScenario(after), meterOptions);
        std::filesystem::remove(stable);
        std::filesystem::create_symlink(second->devicePath(), stable);
        second->start();
    });
    ASSERT_EQ(record(options), 0) << m_err.str();
    EXPECT_NE(m_err.str().find(" as " + stable.string()), std::string::npos) << m_err.str();
    const auto all = sessions();
    ASSERT_EQ(all.size(), 1u);
    std::vector<JournalRecord> fromSecond;
    for (const JournalRecord &r : records(all[0].id))
        if (std::find(after.begin(), after.end(), r.frame) != after.end())
            fromSecond.push_back(r);
    EXPECT_GE(fromSecond.size(), 10u);
}

TEST_F(RecorderTest, ExitStatusesForNoMeterARefusedOneAndAnUnwritableOutput)
{
    const testing::FixtureDeviceTree devices; // no bridge at all
    ASSERT_TRUE(devices.isValid());
    EXPECT_EQ(record(optionsFor("")), kExitNoMeter);
    EXPECT_NE(m_err.str().find("no meter bridge found"), std::string::npos) << m_err.str();

    // A bridge in the device list that cannot be opened: never the virtual meter.
    m_err.str("");
    devices.addTty("ttyUSB9", "cp210x");
    EXPECT_EQ(record(optionsFor("")), kExitNoMeter);
    EXPECT_NE(m_err.str().find("cannot open "), std::string::npos) << m_err.str();
    EXPECT_NE(m_err.str().find("ttyUSB9"), std::string::npos) << m_err.str();

    m_err.str("");
    EXPECT_EQ(record(optionsFor("/dev/ttyUSB-not-there")), kExitNoMeter);
    EXPECT_NE(m_err.str().find("cannot open /dev/ttyUSB-not-there"), std::string::npos)
        << m_err.str();

    m_err.str("");
    VirtualMeter meter(makeReplayScenario(framesFrom(1, 10)), VirtualMeterOptions{});
    RecordOptions options = optionsFor(meter.devicePath());
    options.csvPath = (m_folder / "gone" / "readings.csv").string();
    EXPECT_EQ(record(options), kExitOutputFailed);
    EXPECT_NE(m_err.str().find("cannot write " + options.csvPath), std::string::npos)
        << m_err.str();
}

TEST_F(RecorderTest, TheStatusSaysWhenTheLinkFindsNoPauseBetweenFrames)
{
    // Frames back to back, with no pause a tick of the link watch fits into.
    VirtualMeterOptions meterOptions;
    meterOptions.rate = VirtualMeter::kMaxRate;
    VirtualMeter meter(makeReplayScenario(framesFrom(1, 100)), meterOptions);
    meter.start();
    RecordOptions options = optionsFor(meter.devicePath());
    options.durationSeconds = 2.5;
    {
        Recorder onATerminal(options, m_err, true);
        ASSERT_EQ(onATerminal.run(), 0) << m_err.str();
        EXPECT_EQ(onATerminal.readings(), 0);
    }
    EXPECT_NE(m_err.str().find("0 readings, 0.00 a second, last -, ONLINE, waiting for a pause "
                               "between frames"),
              std::string::npos)
        << m_err.str();

    // Line by line: said once the link has looked for a pause a while.
    m_err.str("");
    options.durationSeconds = 4;
    ASSERT_EQ(record(options), 0);
    EXPECT_NE(m_err.str().find(" waiting for a pause between frames: " + meter.devicePath()),
              std::string::npos)
        << m_err.str();
}

TEST_F(RecorderTest, AnotherRunsFileIsLeftAloneAndSimulatedReadingsNeverJoinRealOnes)
{
    const std::filesystem::path csv = m_folder / "log.csv";
    const auto realRun = [&](bool append) {
        VirtualMeterOptions meterOptions;
        meterOptions.rate = 10;
        VirtualMeter meter(makeReplayScenario(framesFrom(1, 100)), meterOptions);
        RecordOptions options = optionsFor(meter.devicePath());
        options.jsonlPath.clear();
        options.csvPath = csv.string();
        options.count = 3;
        options.append = append;
        QTimer::singleShot(300, [&] { meter.start(); });
        return record(options);
    };
    const auto simulatedRun = [&](bool append) {
        RecordOptions options;
        options.virtualMeter = true;
        options.journalPath = (m_folder / "journal.db").string();
        options.csvPath = csv.string();
        options.count = 2;
        options.append = append;
        return record(options);
    };
    ASSERT_EQ(realRun(false), 0) << m_err.str();
    const std::string first = testing::readFile(csv);
    ASSERT_EQ(linesOf(first).size(), 4u);

    // Numbers start at 1 again in each run: a second run gets a file of its own.
    ASSERT_EQ(realRun(false), 0) << m_err.str();
    EXPECT_EQ(testing::readFile(csv), first);
    EXPECT_EQ(linesOf(testing::readFile(m_folder / "log-2.csv")).size(), 4u);
    EXPECT_NE(m_err.str().find(csv.string() + " holds another run's readings; this run writes to " +
                               (m_folder / "log-2.csv").string()),
              std::string::npos)
        << m_err.str();

    // Appending, on purpose: to the file of the same kind only.
    ASSERT_EQ(realRun(true), 0) << m_err.str();
    EXPECT_EQ(linesOf(testing::readFile(csv)).size(), 7u) << "the header once";
    ASSERT_EQ(simulatedRun(true), 0) << m_err.str();
    EXPECT_EQ(linesOf(testing::readFile(csv)).size(), 7u) << "no simulated reading among real ones";
    const std::string beside = testing::readFile(m_folder / "log-3.csv");
    EXPECT_EQ(beside.rfind(std::string(kSimulatedMarkLine) + std::string(kCsvHeaderLine), 0), 0u)
        << beside;
    EXPECT_EQ(linesOf(beside).size(), 4u);
    EXPECT_NE(m_err.str().find(csv.string() + " holds real readings; this run writes to " +
                               (m_folder / "log-3.csv").string()),
              std::string::npos)
        << m_err.str();
}

// The four changes alarmingFrames() makes, as the journal's records place
// them: the reading of each and what it changed.
struct ExpectedAlarm {
    const char *event;
    double value;
    const char *from;
    const char *state;
    const char *text; // alarmEventText's, without the reading
    const JournalRecord *record = nullptr;
};

std::vector<ExpectedAlarm> expectedAlarms(std::vector<JournalRecord> &&) = delete;
std::vector<ExpectedAlarm> expectedAlarms(const std::vector<JournalRecord> &records)
{
    std::vector<ExpectedAlarm> expected{
        {"raised", 0.9, "normal", "active-unacknowledged", "V below 1.0000 V: 900.00 mV"},
        {"cleared", 1.2, "active-unacknowledged", "cleared-unacknowledged",
         "V below 1.0000 V: 1.2000 V"},
        {"raised", 0.95, "cleared-unacknowledged", "active-unacknowledged",
         "V below 1.0000 V: 950.00 mV"},
        {"cleared", 1.2, "active-unacknowledged", "cleared-unacknowledged",
         "V below 1.0000 V: 1.2000 V"},
    };
    // Each change is at the first reading of its value after the one before.
    std::size_t at = 0;
    for (ExpectedAlarm &alarm : expected) {
        while (at < records.size() && records[at].frame != volts(alarm.value))
            ++at;
        if (at == records.size())
            break;
        alarm.record = &records[at++];
    }
    return expected;
}

TEST_F(RecorderTest, EachAlarmIsToldJournaledAndHandedToTheCommandAsOneJsonLine)
{
    const std::vector<MeterFrame> sent = alarmingFrames();
    VirtualMeterOptions meterOptions;
    meterOptions.rate = 25;
    meterOptions.count = sent.size();
    VirtualMeter meter(makeReplayScenario(sent), meterOptions);
    const std::filesystem::path events = m_folder / "alarm events.jsonl";
    // As typed on the command line: no shell, the quotes keep the path whole.
    RecordOptions options;
    std::string error;
    ASSERT_TRUE(parseRecordOptions(
        {meter.devicePath(), "--journal", (m_folder / "journal.db").string(), "--jsonl",
         (m_folder / "readings.jsonl").string(), "--alarm", "V<1.0", "--alarm", "V>1.5", "--alarm",
         "A>0.2", "--on-alarm", "tee -a \"" + events.string() + "\""},
        options, error))
        << error;
    ASSERT_EQ(options.onAlarm.size(), 3u) << "the path with its space is one word";
    options.durationSeconds = static_cast<double>(sent.size()) / 25 + 1.5;
    QTimer::singleShot(300, [&] { meter.start(); });
    ASSERT_EQ(record(options), 0) << m_err.str();

    const auto all = sessions();
    ASSERT_EQ(all.size(), 1u);
    const auto got = records(all[0].id);
    ASSERT_GE(got.size(), sent.size() - 2) << m_err.str();
    expectInOrderOf(got, sent);
    const std::vector<ExpectedAlarm> expected = expectedAlarms(got);

    const auto handed = linesOf(testing::readFile(events));
    Journal journal;
    ASSERT_TRUE(journal.open(m_folder / "journal.db", Journal::OpenOptions{false}));
    std::vector<JournalEvent> journaled;
    ASSERT_TRUE(journal.events(all[0].id, journaled));
    ASSERT_EQ(handed.size(), expected.size()) << m_err.str();
    ASSERT_EQ(journaled.size(), expected.size());
    const std::string said = m_err.str();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const ExpectedAlarm &alarm = expected[i];
        ASSERT_NE(alarm.record, nullptr);
        const QJsonObject json =
            QJsonDocument::fromJson(QByteArray::fromStdString(handed[i])).object();
        EXPECT_EQ(json.value("event").toString().toStdString(), alarm.event);
        EXPECT_EQ(json.value("quantity").toString(), "V");
        EXPECT_EQ(json.value("bound").toString(), "low");
        EXPECT_EQ(json.value("limit").toDouble(), 1.0);
        EXPECT_EQ(json.value("value").toDouble(), alarm.value);
        EXPECT_FALSE(json.value("overload").toBool());
        EXPECT_EQ(json.value("from").toString().toStdString(), alarm.from);
        EXPECT_EQ(json.value("state").toString().toStdString(), alarm.state);
        EXPECT_EQ(json.value("number").toInteger(), alarm.record->number);
        EXPECT_EQ(json.value("utc_ms").toInteger(), alarm.record->utcMs);
        EXPECT_EQ(json.value("time").toString().toStdString(), isoLocalTime(alarm.record->utcMs));
        EXPECT_EQ(json.size(), 11) << handed[i];

        EXPECT_EQ(journaled[i].kind, "alarm");
        EXPECT_EQ(journaled[i].detail, handed[i]) << "the journal's event is the command's input";
        EXPECT_EQ(journaled[i].atMs, alarm.record->utcMs);

        const std::string line = isoLocalTime(alarm.record->utcMs) + ' ' + alarm.text +
                                 " (reading " + std::to_string(alarm.record->number) + "), alarm " +
                                 (i % 2 == 0 ? "raised\n" : "cleared, not acknowledged yet\n");
        EXPECT_NE(said.find(line), std::string::npos) << line << said;
    }
    EXPECT_NE(said.find("ampertrace-cli record: alarm when V < 1 V or V > 1.5 V, A > 200 mA "
                        "(deadband 1 %), running tee\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("--on-alarm"), std::string::npos) << "nothing went wrong: " << said;
}

// Frames of -OL (the overload and the minus sign) between readings of
// 12 V: below `V<3.0`, inside `V>100`. The alarm is the low one, raised once
// and cleared once, and the line, the JSON lines and the command's input say
// which overload it was.
TEST_F(RecorderTest, ANegativeOverloadRaisesTheLowAlarmAndEveryOutputSaysSo)
{
    const MeterFrame twelveVolts = testing::voltageFrame(12000, 1);
    const MeterFrame minusOverload = testing::voltageOverloadFrame(12022, 1, true);
    std::vector<MeterFrame> sent(4, twelveVolts);
    sent.insert(sent.end(), 4, minusOverload);
    sent.insert(sent.end(), 4, twelveVolts);
    VirtualMeterOptions meterOptions;
    meterOptions.rate = 25;
    meterOptions.count = sent.size();
    VirtualMeter meter(makeReplayScenario(sent), meterOptions);
    const std::filesystem::path events = m_folder / "events.jsonl";
    RecordOptions options = optionsFor(meter.devicePath());
    std::string error;
    ASSERT_TRUE(addAlarmOption("V<3.0", options.alarms, error)) << error;
    ASSERT_TRUE(addAlarmOption("V>100", options.alarms, error)) << error;
    options.onAlarm = {"sh", "-c", "cat >> \"$0\"", events.string()};
    options.durationSeconds = static_cast<double>(sent.size()) / 25 + 1.5;
    QTimer::singleShot(300, [&] { meter.start(); });
    ASSERT_EQ(record(options), 0) << m_err.str();

    const auto all = sessions();
    ASSERT_EQ(all.size(), 1u);
    const auto got = records(all[0].id);
    expectInOrderOf(got, sent);
    const auto firstOf = [&](const MeterFrame &frame, std::size_t from) {
        std::size_t at = from;
        while (at < got.size() && got[at].frame != frame)
            ++at;
        return at;
    };
    const std::size_t raisedAt = firstOf(minusOverload, 0);
    const std::size_t clearedAt = firstOf(twelveVolts, raisedAt);
    ASSERT_LT(clearedAt, got.size()) << m_err.str();
    const JournalRecord &raised = got[raisedAt];
    const JournalRecord &cleared = got[clearedAt];

    const std::string said = m_err.str();
    const std::string raisedLine = isoLocalTime(raised.utcMs) +
                                   " V below 3.0000 V: negative overload (reading " +
                                   std::to_string(raised.number) + "), alarm raised\n";
    const std::string clearedLine =
        isoLocalTime(cleared.utcMs) + " V below 3.0000 V: 12.000 V (reading " +
        std::to_string(cleared.number) + "), alarm cleared, not acknowledged yet\n";
    EXPECT_NE(said.find(raisedLine), std::string::npos) << said;
    EXPECT_NE(said.find(clearedLine), std::string::npos) << said;
    EXPECT_EQ(said.find("above"), std::string::npos) << "no high alarm: " << said;

    const auto handed = linesOf(testing::readFile(events));
    ASSERT_EQ(handed.size(), 2u) << said;
    const QJsonObject event =
        QJsonDocument::fromJson(QByteArray::fromStdString(handed[0])).object();
    EXPECT_EQ(event.value("event").toString(), "raised");
    EXPECT_EQ(event.value("bound").toString(), "low");
    EXPECT_TRUE(event.value("value").isNull());
    EXPECT_EQ(event.value("overload").toString(), "negative");
    EXPECT_EQ(event.value("number").toInteger(), raised.number);

    // Each reading's JSON line: -OL has no value and says which overload.
    const auto lines = linesOf(testing::readFile(m_folder / "readings.jsonl"));
    ASSERT_EQ(lines.size(), got.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject reading =
            QJsonDocument::fromJson(QByteArray::fromStdString(lines[i])).object();
        if (got[i].frame == minusOverload) {
            EXPECT_TRUE(reading.value("base_value").isNull());
            EXPECT_EQ(reading.value("base_unit").toString(), "V");
            EXPECT_EQ(reading.value("overload").toString(), "negative");
        } else {
            EXPECT_EQ(reading.value("base_value").toDouble(), 12.0);
            EXPECT_EQ(reading.value("overload"), QJsonValue(false));
        }
    }
}

TEST_F(RecorderTest, ACommandThatFailsOrHangsIsToldAndTheRecordingGoesOn)
{
    // Readings go on well past the changes, while the commands fail or hang.
    const std::vector<MeterFrame> sent = alarmingFrames(25);
    const struct {
        std::vector<std::string> command;
        const char *told; // for the first event, before its reading's number
    } cases[] = {
        {{"sh", "-c", "exit 3"}, "--on-alarm sh exited with status 3 (V raised at reading "},
        {{"sleep", "30"},
         "--on-alarm sleep did not end within 0.5 s and was ended (V raised at reading "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.told);
        std::filesystem::remove(m_folder / "journal.db");
        m_err.str({});
        VirtualMeterOptions meterOptions;
        meterOptions.rate = 25;
        meterOptions.count = sent.size();
        VirtualMeter meter(makeReplayScenario(sent), meterOptions);
        RecordOptions options = optionsFor(meter.devicePath());
        std::string error;
        ASSERT_TRUE(addAlarmOption("V<1.0", options.alarms, error)) << error;
        options.onAlarm = c.command;
        options.onAlarmTimeLimit = std::chrono::milliseconds(500);
        options.durationSeconds = static_cast<double>(sent.size()) / 25 + 1.5;
        QTimer::singleShot(300, [&] { meter.start(); });
        ASSERT_EQ(record(options), 0) << m_err.str();

        const auto all = sessions();
        ASSERT_EQ(all.size(), 1u);
        const auto got = records(all[0].id);
        ASSERT_GE(got.size(), sent.size() - 2) << "no reading waited for the command";
        expectInOrderOf(got, sent);
        const std::vector<ExpectedAlarm> expected = expectedAlarms(got);
        ASSERT_NE(expected.front().record, nullptr);

        const std::string said = m_err.str();
        const std::string told = c.told + std::to_string(expected.front().record->number) + ")\n";
        const std::size_t at = said.find(told);
        ASSERT_NE(at, std::string::npos) << said;
        // Readings kept coming after it was told.
        const std::size_t lineStart = said.rfind('\n', at) + 1;
        const QDateTime toldAt = QDateTime::fromString(
            QString::fromStdString(said.substr(lineStart, said.find(' ', lineStart) - lineStart)),
            Qt::ISODateWithMs);
        ASSERT_TRUE(toldAt.isValid()) << said.substr(lineStart, at - lineStart);
        EXPECT_GT(got.back().utcMs, toldAt.toMSecsSinceEpoch()) << said;
        EXPECT_NE(said.find("ended: "), std::string::npos);
    }
}

// The tool as a process: signals and a file that cannot grow.
class RecorderProcess : public RecorderTest
{
protected:
    QProcess *start(const QStringList &arguments, const QString &wrapper = {})
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        if (wrapper.isEmpty()) {
            m_process.start(QStringLiteral(AMPERTRACE_CLI), arguments);
        } else {
            QStringList all = wrapper.split(u' ');
            const QString program = all.takeFirst();
            all << QStringLiteral(AMPERTRACE_CLI) << arguments;
            m_process.start(program, all);
        }
        EXPECT_TRUE(m_process.waitForStarted(5000));
        return &m_process;
    }
    QString path(const char *name) const
    {
        return QString::fromStdString((m_folder / name).string());
    }
    QProcess m_process;
};

TEST_F(RecorderProcess, AlarmOptionsThatCannotBeUsedEndWithTheUsageStatus)
{
    const struct {
        QStringList args;
        const char *told;
    } cases[] = {
        {{"--alarm", "W<3"}, "ampertrace-cli record: --alarm \"W<3\": unknown quantity \"W\""},
        {{"--alarm", "V<3", "--alarm-deadband", "150"},
         "ampertrace-cli record: --alarm-deadband needs a percentage from 0 to 100, not \"150\""},
        {{"--on-alarm", "logger"}, "ampertrace-cli record: --on-alarm needs at least one --alarm"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.told);
        QProcess *recorder = start(QStringList{"record", "--virtual", "--no-journal"} + c.args);
        ASSERT_TRUE(recorder->waitForFinished(10000));
        EXPECT_EQ(recorder->exitCode(), kExitUsage);
        EXPECT_TRUE(recorder->readAllStandardError().toStdString().find(c.told) !=
                    std::string::npos);
    }
}

TEST_F(RecorderProcess, SigtermEndsWithWholeLinesAndACleanSession)
{
    QProcess *recorder = start({QStringLiteral("record"), QStringLiteral("--virtual"),
                                QStringLiteral("--jsonl"), path("r.jsonl"), QStringLiteral("--csv"),
                                path("r.csv"), QStringLiteral("--journal"), path("journal.db")});
    ASSERT_TRUE(testing::waitUntil(
        [&] { return linesOf(testing::readFile(m_folder / "r.jsonl")).size() >= 3; }, 10000));
    recorder->terminate(); // SIGTERM
    ASSERT_TRUE(recorder->waitForFinished(5000));
    EXPECT_EQ(recorder->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(recorder->exitCode(), 0) << recorder->readAllStandardError().toStdString();
    for (const char *name : {"r.jsonl", "r.csv"}) {
        const std::string text = testing::readFile(m_folder / name);
        ASSERT_FALSE(text.empty()) << name;
        EXPECT_EQ(text.back(), '\n') << name << " ends with a whole line";
    }
    const std::string csv = testing::readFile(m_folder / "r.csv");
    EXPECT_EQ(csv.rfind("\"SIMULATED READINGS from the virtual meter\"\r\n", 0), 0u)
        << "simulated readings say so";
    EXPECT_NE(testing::readFile(m_folder / "r.jsonl").find("\"simulated\":true"),
              std::string::npos);
    const auto all = sessions();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].end, SessionEnd::Clean);
    EXPECT_TRUE(all[0].info.simulated);
    EXPECT_EQ(static_cast<std::size_t>(all[0].readings),
              linesOf(testing::readFile(m_folder / "r.jsonl")).size());
}

TEST_F(RecorderProcess, SighupOpensTheFilesAgainAfterALogRotatorMovedThem)
{
    QProcess *recorder =
        start({QStringLiteral("record"), QStringLiteral("--virtual"), QStringLiteral("--csv"),
               path("r.csv"), QStringLiteral("--journal"), path("journal.db")});
    ASSERT_TRUE(testing::waitUntil(
        [&] { return linesOf(testing::readFile(m_folder / "r.csv")).size() >= 4; }, 10000));
    std::filesystem::rename(m_folder / "r.csv", m_folder / "r.csv.1");
    ::kill(static_cast<pid_t>(recorder->processId()), SIGHUP);
    ASSERT_TRUE(testing::waitUntil(
        [&] { return linesOf(testing::readFile(m_folder / "r.csv")).size() >= 4; }, 10000));
    recorder->terminate();
    ASSERT_TRUE(recorder->waitForFinished(5000));
    EXPECT_EQ(recorder->exitCode(), 0);

    // Both files start with the header; their rows run on without a gap.
    std::vector<std::string> rows;
    for (const char *name : {"r.csv.1", "r.csv"}) {
        const auto lines = linesOf(testing::readFile(m_folder / name));
        ASSERT_GE(lines.size(), 3u) << name;
        EXPECT_EQ(lines[1], "\"NO.\",\"FUN\",\"DATA\",\"UNIT\",\"TIME\"\r") << name;
        rows.insert(rows.end(), lines.begin() + 2, lines.end());
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].substr(0, rows[i].find(',')), std::to_string(i + 1));
}

TEST_F(RecorderProcess, AFileThatCannotGrowIsToldWithExit4AndEndsWhole)
{
    // Each line is most of a kilobyte: the limit lets a few in. The limit holds
    // for every file of the process, so the journal is left out here.
    QProcess *recorder =
        start({QStringLiteral("record"), QStringLiteral("--virtual"), QStringLiteral("--jsonl"),
               path("r.jsonl"), QStringLiteral("--no-journal")},
              QStringLiteral("prlimit --fsize=2500"));
    ASSERT_TRUE(recorder->waitForFinished(20000));
    EXPECT_EQ(recorder->exitCode(), kExitOutputFailed);
    const QString said = QString::fromUtf8(recorder->readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("cannot write ") + path("r.jsonl")))
        << said.toStdString();
    const std::string text = testing::readFile(m_folder / "r.jsonl");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const auto lines = linesOf(text);
    EXPECT_LE(text.size(), 2500u);
    EXPECT_GE(lines.size(), 1u);
    for (const std::string &line : lines)
        EXPECT_EQ(line.back(), '}') << "every line whole";
}

TEST_F(RecorderProcess, AFileRemovedIsMadeAgainAndAFolderRemovedEndsTheRunWithExit4)
{
    const std::filesystem::path folder = m_folder / "out" / "van2";
    const std::filesystem::path csv = folder / "x.csv";
    std::filesystem::create_directories(folder);
    QProcess *recorder = start({QStringLiteral("record"), QStringLiteral("--virtual"),
                                QStringLiteral("--csv"), QString::fromStdString(csv.string()),
                                QStringLiteral("--journal"), path("journal.db")});
    ASSERT_TRUE(
        testing::waitUntil([&] { return linesOf(testing::readFile(csv)).size() >= 4; }, 10000));
    std::filesystem::remove(csv);
    ASSERT_TRUE(
        testing::waitUntil([&] { return linesOf(testing::readFile(csv)).size() >= 4; }, 10000))
        << "made again within a second or so, and written on";
    const std::string again = testing::readFile(csv);
    EXPECT_EQ(again.rfind(std::string(kSimulatedMarkLine) + std::string(kCsvHeaderLine), 0), 0u)
        << "a new file, with its header: " << again;

    std::filesystem::remove_all(m_folder / "out");
    ASSERT_TRUE(recorder->waitForFinished(5000)) << "a vanished folder ends the run";
    EXPECT_EQ(recorder->exitCode(), kExitOutputFailed);
    const std::string said = recorder->readAllStandardError().toStdString();
    EXPECT_NE(said.find(csv.string() + " was removed; started again"), std::string::npos) << said;
    EXPECT_NE(
        said.find("cannot write " + csv.string() + ": its folder " + folder.string() + " is gone"),
        std::string::npos)
        << said;
    const auto all = sessions();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].end, SessionEnd::Failed) << "a run that failed is not listed as clean";
}

TEST_F(RecorderProcess, AKilledRecordersSessionIsListedAsInterrupted)
{
    QProcess *recorder =
        start({QStringLiteral("record"), QStringLiteral("--virtual"), QStringLiteral("--jsonl"),
               path("r.jsonl"), QStringLiteral("--journal"), path("journal.db")});
    ASSERT_TRUE(testing::waitUntil(
        [&] { return linesOf(testing::readFile(m_folder / "r.jsonl")).size() >= 2; }, 10000));
    const auto listed = [&] {
        QProcess cli;
        cli.start(QStringLiteral(AMPERTRACE_CLI),
                  {QStringLiteral("journal"), QStringLiteral("list"), QStringLiteral("--journal"),
                   path("journal.db")});
        EXPECT_TRUE(cli.waitForFinished(10000));
        return cli.readAllStandardOutput().toStdString();
    };
    EXPECT_NE(listed().find("\topen\t"), std::string::npos) << "still recording";
    recorder->kill(); // SIGKILL
    ASSERT_TRUE(recorder->waitForFinished(5000));
    const std::string after = listed();
    EXPECT_NE(after.find("\tinterrupted\tsimulated\t"), std::string::npos) << after;
    EXPECT_NE(after.find("\trecorder\n"), std::string::npos) << after;
}

TEST_F(RecorderProcess, ADamagedJournalIsMovedAsideOnceAndTheRunKeepsEveryReading)
{
    {
        JournalWriter earlier(m_folder / "journal.db", [] {
            return SessionInfo{"/dev/ttyUSB0", false, kRecorderSource, "0.1.0", {}};
        });
        ASSERT_TRUE(earlier.start(0).status);
        for (int s = 0; s < 3; ++s) {
            for (int n = 1; n <= 400; ++n)
                testing::storeFrame(earlier, n, framesFrom(n, 1)[0], 1765648501000 + n);
            earlier.logCleared(LogClearCause::User);
        }
        earlier.endCleanly();
    }
    ASSERT_NE(testing::damageLeafPage(m_folder / "journal.db", "records", 0.5), 0);

    // Nothing old enough to prune: no statement of the start meets the
    // damage, the check off the recording thread finds it.
    QProcess *recorder =
        start({QStringLiteral("record"), QStringLiteral("--virtual"), QStringLiteral("--count"),
               QStringLiteral("6"), QStringLiteral("--jsonl"), path("r.jsonl"),
               QStringLiteral("--journal"), path("journal.db"),
               QStringLiteral("--journal-keep-days"), QStringLiteral("0")});
    ASSERT_TRUE(recorder->waitForFinished(20000));
    EXPECT_EQ(recorder->exitCode(), 0);
    const std::string said = recorder->readAllStandardError().toStdString();
    const std::string told = "ampertrace-cli record: the journal " +
                             (m_folder / "journal.db").string() +
                             " could not be read; it was moved aside to ";
    ASSERT_NE(said.find(told), std::string::npos) << said;
    EXPECT_EQ(said.find(told), said.rfind(told)) << "said once: " << said;

    const auto all = sessions();
    ASSERT_EQ(all.size(), 1u) << "a new journal, with this run's session";
    EXPECT_EQ(all[0].end, SessionEnd::Clean);
    const auto back = records(all[0].id);
    ASSERT_EQ(back.size(), 6u) << "every reading, none twice";
    for (std::size_t i = 0; i < back.size(); ++i)
        EXPECT_EQ(back[i].number, static_cast<std::int32_t>(i + 1));
    for (const std::string &line : linesOf(testing::readFile(m_folder / "r.jsonl")))
        EXPECT_EQ(line.rfind("{\"session\":" + std::to_string(all[0].id) + ",", 0), 0u) << line;
}

TEST_F(RecorderProcess, OldSessionsRemovedAtTheStartAreToldAndTheirIdsAreNotGivenAgain)
{
    constexpr std::int64_t kDay = 24LL * 3600 * 1000;
    const std::int64_t longAgo = utcNowMs() - 40 * kDay;
    {
        // A week-long recording's copy, 40 days old: two sessions, ended.
        JournalWriter earlier(
            m_folder / "journal.db",
            [] {
                return SessionInfo{"/dev/ttyUSB0", false, kRecorderSource, "0.1.0", {}};
            },
            [longAgo] { return longAgo; });
        ASSERT_TRUE(earlier.start(0).status);
        for (int s = 0; s < 2; ++s) {
            for (int n = 1; n <= 20; ++n)
                testing::storeFrame(earlier, n, framesFrom(n, 1)[0], longAgo + n);
            earlier.logCleared(LogClearCause::User);
        }
        earlier.endCleanly();
    }
    QProcess *recorder =
        start({QStringLiteral("record"), QStringLiteral("--virtual"), QStringLiteral("--count"),
               QStringLiteral("3"), QStringLiteral("--jsonl"), path("r.jsonl"),
               QStringLiteral("--journal"), path("journal.db")});
    ASSERT_TRUE(recorder->waitForFinished(20000));
    EXPECT_EQ(recorder->exitCode(), 0);
    const std::string said = recorder->readAllStandardError().toStdString();
    EXPECT_NE(said.find(" removed 2 sessions older than 30 days from the journal " +
                        (m_folder / "journal.db").string() +
                        " (--journal-keep-days 0 keeps every session)\n"),
              std::string::npos)
        << said;
    const auto all = sessions();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, 3) << "ids 1 and 2 named the removed sessions";
    EXPECT_EQ(all[0].readings, 3);
}

TEST_F(RecorderProcess, AJournalFolderThatCannotBeWrittenIsToldSo)
{
    const std::filesystem::path readOnly = m_folder / "ro";
    std::filesystem::create_directories(readOnly);
    std::filesystem::permissions(
        readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                      std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    std::filesystem::permissions(m_folder, std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    // Root writes anywhere: the recorder runs as nobody then.
    const QString wrapper =
        ::geteuid() == 0 ? QStringLiteral("setpriv --reuid=65534 --regid=65534 --clear-groups")
                         : QString();
    QProcess *recorder = start(
        {QStringLiteral("record"), QStringLiteral("--virtual"), QStringLiteral("--count"),
         QStringLiteral("1"), QStringLiteral("--jsonl"), QStringLiteral("-"),
         QStringLiteral("--journal"), QString::fromStdString((readOnly / "journal.db").string())},
        wrapper);
    ASSERT_TRUE(recorder->waitForFinished(20000));
    const std::string said = recorder->readAllStandardError().toStdString();
    if (said.find("setpriv") != std::string::npos)
        GTEST_SKIP() << "cannot run as another user here: " << said;
    EXPECT_EQ(recorder->exitCode(), 0) << said;
    EXPECT_NE(said.find("cannot be written: its folder cannot be written;"), std::string::npos)
        << said;
    EXPECT_EQ(said.find("unable to open database file"), std::string::npos) << said;
}

} // namespace
} // namespace ampertrace
