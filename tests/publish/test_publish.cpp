// Publishing against a real broker: mosquitto on a free port of 127.0.0.1,
// the recorder reading a virtual meter on a pseudo-terminal, and a
// subscriber that keeps what arrives. Every reading arrives as the meter
// sent it, none is lost while the broker is away or across a restart, a
// killed recorder is seen offline, and logins and certificates are checked.
#include "alarm/alarm_limit.h"
#include "alarm/alarm_monitor.h"
#include "decoder/decode_frame.h"
#include "journal/journal.h"
#include "log/log_writers.h"
#include "recorder/recorder.h"
#include "recording/recording_service.h"
#include "simulator/meter_scenarios.h"
#include "simulator/virtual_meter.h"
#include "tests/journal/journal_test_support.h"
#include "tests/support/alarm_recording.h"
#include "tests/support/event_wait.h"
#include "tests/support/frame_records.h"
#include "tests/support/journal_contents.h"
#include "tests/support/journal_damage.h"
#include "tests/support/mqtt_broker.h"
#include "tests/support/shown_readings.h"
#include "tests/support/test_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace ampertrace
{
namespace
{

using testing::TestBroker;
using testing::TestSubscriber;

constexpr int kRate = 25; // frames a second from the virtual meter

std::vector<MeterFrame> framesFrom(int first, int count)
{
    std::vector<MeterFrame> frames;
    for (int i = first; i < first + count; ++i)
        frames.push_back(testing::voltageFrame(i * 1789 % 22000, i % 3, i % 4 == 0));
    return frames;
}

MeterFrame volts(double v)
{
    return testing::voltageFrame(static_cast<int>(v * 10000 + 0.5), 0);
}

const MeterFrame kVoltsOverload =
    testing::overloadFrame(functionCodeValue(FunctionCode::Voltage), 0);
const MeterFrame kOneKilohm = testing::resistanceFrame(10000, 1);

// Readings for the limit V < 1.0 or V > 1.5: the low bound crossed at
// 0.9 V and cleared at 1.2 V, the high one crossed by an overload and
// cleared at 1.2 V; then `trailing` more at 1.2 V, and two of 1 kΩ. Enough
// at 1.2 V first that frames lost while the link aligns change nothing.
std::vector<MeterFrame> alarmingFrames(int trailing = 2)
{
    std::vector<MeterFrame> frames;
    for (double v : {1.2, 1.2, 1.2, 1.2, 0.9, 1.2})
        frames.push_back(volts(v));
    frames.push_back(kVoltsOverload);
    for (int i = 0; i < 1 + trailing; ++i)
        frames.push_back(volts(1.2));
    frames.push_back(kOneKilohm);
    frames.push_back(kOneKilohm);
    return frames;
}

// The journal records at which alarmingFrames() changes the alarm: 0.9 V,
// the 1.2 V after it, the overload, the 1.2 V after it. Pointers into
// `records`, which must outlive them.
std::vector<const JournalRecord *> alarmRecords(std::vector<JournalRecord> &&) = delete;
std::vector<const JournalRecord *> alarmRecords(const std::vector<JournalRecord> &records)
{
    std::vector<const JournalRecord *> changes;
    std::size_t at = 0;
    for (const MeterFrame &frame : {volts(0.9), volts(1.2), kVoltsOverload, volts(1.2)}) {
        while (at < records.size() && records[at].frame != frame)
            ++at;
        if (at == records.size())
            break;
        changes.push_back(&records[at++]);
    }
    return changes;
}

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string hexOf(const MeterFrame &frame)
{
    std::string text;
    char byte[3];
    for (std::uint8_t b : frame) {
        std::snprintf(byte, sizeof byte, "%02x", b);
        text += byte;
    }
    return text;
}

QJsonObject jsonOf(const std::string &payload)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
}

// (session, number) of each reading that arrived, in order of arrival.
std::vector<std::pair<std::int64_t, std::int64_t>> numbersOf(const TestSubscriber &subscriber)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const std::string &payload : subscriber.payloadsOf("reading")) {
        const QJsonObject json = jsonOf(payload);
        out.emplace_back(json.value("session").toInteger(), json.value("number").toInteger());
    }
    return out;
}

class PublishTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!testing::brokerInstalled())
            GTEST_SKIP() << "no MQTT broker at " << testing::kBrokerProgram
                         << " (Debian package mosquitto)";
        m_folder = testing::makeTempFolder("ampertrace-publish");
        ASSERT_FALSE(m_folder.empty());
        m_broker = std::make_unique<TestBroker>(m_folder / "broker");
    }
    void TearDown() override
    {
        m_subscriber.reset();
        m_broker.reset();
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }

    void subscribe(const TestSubscriber::Login &login = {})
    {
        m_subscriber = std::make_unique<TestSubscriber>(m_broker->port(), "ampertrace/#", login);
        ASSERT_TRUE(testing::waitUntil([&] { return m_subscriber->subscribed(); }, 5000))
            << m_broker->log();
    }

    RecordOptions optionsFor(const std::string &port) const
    {
        RecordOptions options;
        options.port = port;
        options.journalPath = (m_folder / "journal.db").string();
        options.jsonlPath = (m_folder / "readings.jsonl").string();
        options.publish.address = m_broker->address();
        options.publish.meterId = "bench-1";
        return options;
    }

    // Records `sent` from a virtual meter at kRate frames a second.
    int record(RecordOptions options, const std::vector<MeterFrame> &sent)
    {
        VirtualMeterOptions meterOptions;
        meterOptions.rate = kRate;
        meterOptions.count = sent.size();
        VirtualMeter meter(makeReplayScenario(sent), meterOptions);
        options.port = meter.devicePath();
        if (!options.durationSeconds)
            options.durationSeconds = static_cast<double>(sent.size()) / kRate + 1.5;
        QTimer::singleShot(300, [&] { meter.start(); });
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

    std::string writeCredentials(const std::string &text, mode_t mode = 0600,
                                 const char *name = "broker.credentials") const
    {
        const std::filesystem::path path = m_folder / name;
        std::ofstream(path, std::ios::trunc) << text;
        ::chmod(path.c_str(), mode);
        return path.string();
    }

    // Waits until every (session, number) in `expected` arrived.
    bool arrived(const std::vector<std::pair<std::int64_t, std::int64_t>> &expected, int ms = 15000)
    {
        return testing::waitUntil(
            [&] {
                const auto got = numbersOf(*m_subscriber);
                const std::set<std::pair<std::int64_t, std::int64_t>> seen(got.begin(), got.end());
                return std::all_of(expected.begin(), expected.end(),
                                   [&](const auto &key) { return seen.count(key) == 1; });
            },
            ms);
    }

    // (session, number) of every record in the journal, sessions oldest first.
    std::vector<std::pair<std::int64_t, std::int64_t>> keysOfAllSessions() const
    {
        std::vector<std::pair<std::int64_t, std::int64_t>> keys;
        for (const SessionSummary &session : sessions()) {
            const auto more = keysOf(session.id, records(session.id).size());
            keys.insert(keys.end(), more.begin(), more.end());
        }
        return keys;
    }

    static std::vector<std::pair<std::int64_t, std::int64_t>> keysOf(std::int64_t session,
                                                                     std::size_t count)
    {
        std::vector<std::pair<std::int64_t, std::int64_t>> keys;
        for (std::size_t n = 1; n <= count; ++n)
            keys.emplace_back(session, static_cast<std::int64_t>(n));
        return keys;
    }

    // Each key's first arrival comes after the one before it: duplicates
    // (allowed after a reconnect) aside, the order is the recording's.
    static void
    expectFirstArrivalsInOrder(const std::vector<std::pair<std::int64_t, std::int64_t>> &got,
                               const std::vector<std::pair<std::int64_t, std::int64_t>> &expected)
    {
        std::vector<std::pair<std::int64_t, std::int64_t>> firsts;
        std::set<std::pair<std::int64_t, std::int64_t>> seen;
        for (const auto &key : got)
            if (seen.insert(key).second)
                firsts.push_back(key);
        EXPECT_EQ(firsts, expected);
    }

    // Every topic, Home Assistant's among them.
    void subscribeAll()
    {
        m_subscriber = std::make_unique<TestSubscriber>(m_broker->port(), "#");
        ASSERT_TRUE(testing::waitUntil([&] { return m_subscriber->subscribed(); }, 5000))
            << m_broker->log();
    }

    // The meter bench-1 on the test's broker, with Home Assistant's discovery.
    PublishSetup discoverySetup() const
    {
        PublishOptions options;
        options.address = m_broker->address();
        options.meterId = "bench-1";
        options.discoveryPrefix = kDefaultDiscoveryPrefix;
        PublishSetup setup;
        std::string error;
        EXPECT_TRUE(preparePublishing(options, setup, error)) << error;
        return setup;
    }

    // `templateText` rendered as Home Assistant renders an MQTT entity's
    // template: `value` the payload, `value_json` the payload's JSON.
    std::string rendered(const std::string &templateText, const std::string &payload) const
    {
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {"-c",
                      "import json, sys\n"
                      "from jinja2.sandbox import ImmutableSandboxedEnvironment\n"
                      "t = ImmutableSandboxedEnvironment().from_string(sys.argv[1])\n"
                      "sys.stdout.write(t.render(value=sys.argv[2], "
                      "value_json=json.loads(sys.argv[2])))\n",
                      QString::fromStdString(templateText), QString::fromStdString(payload)});
        EXPECT_TRUE(python.waitForFinished(10000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return python.readAllStandardOutput().toStdString();
    }

    std::filesystem::path m_folder;
    std::unique_ptr<TestBroker> m_broker;
    std::unique_ptr<TestSubscriber> m_subscriber;
    std::ostringstream m_err;
};

TEST_F(PublishTest, EveryReadingArrivesOnceAsTheMeterSentItAndTheStatusFollows)
{
    ASSERT_TRUE(m_broker->start({}));
    subscribe();
    const std::vector<MeterFrame> sent = framesFrom(1, 40);
    RecordOptions options = optionsFor({});
    options.publish.frames = true;
    ASSERT_EQ(record(options, sent), 0) << m_err.str();

    const auto all = sessions();
    ASSERT_EQ(all.size(), 1u);
    const auto got = records(all[0].id);
    ASSERT_GE(got.size(), sent.size() - 2) << m_err.str();
    std::vector<MeterFrame> frames;
    for (const JournalRecord &r : got)
        frames.push_back(r.frame);
    EXPECT_TRUE(testing::framesNotSentInOrder(frames, sent).empty());

    ASSERT_TRUE(arrived(keysOf(all[0].id, got.size()))) << m_err.str();
    const auto readings = m_subscriber->payloadsOf("reading");
    ASSERT_EQ(readings.size(), got.size()) << "each reading once, with no outage";
    const auto jsonl = linesOf(testing::readFile(m_folder / "readings.jsonl"));
    ASSERT_EQ(jsonl.size(), got.size());
    const auto rawFrames = m_subscriber->payloadsOf("frame");
    ASSERT_EQ(rawFrames.size(), got.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        const Reading decoded = decodeFrame(got[i].frame);
        const QJsonObject json = jsonOf(readings[i]);
        EXPECT_EQ(json.value("session").toInteger(), all[0].id);
        EXPECT_EQ(json.value("number").toInteger(), static_cast<qint64>(i + 1));
        EXPECT_EQ(json.value("data").toString().toStdString(), decoded.valueText);
        EXPECT_EQ(json.value("value").toDouble(), std::stod(csvNumber(decoded.value)))
            << "as the files write it";
        EXPECT_EQ(json.value("unit").toString().toStdString(), decoded.unitText.value_or(""));
        EXPECT_EQ(json.value("function").toString().toStdString(),
                  decoded.functionText.value_or(""));
        EXPECT_FALSE(json.value("simulated").toBool());
        // The 2.2000 V range: the base value is the value itself, in volts.
        EXPECT_EQ(json.value("base_value").toDouble(), json.value("value").toDouble());
        EXPECT_EQ(json.value("base_unit").toString(), "V");
        EXPECT_EQ(readings[i], jsonl[i]) << "the recorder's own JSON line";
        EXPECT_EQ(rawFrames[i], hexOf(got[i].frame));
    }
    const auto status = m_subscriber->payloadsOf("status");
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.front(), "online");
    EXPECT_EQ(status.back(), "offline") << "the end says so";
    EXPECT_NE(m_err.str().find("MQTT connected"), std::string::npos) << m_err.str();
}

TEST_F(PublishTest, AJournalMovedAsideForDamageIsFollowedAndNoReadingIsMissed)
{
    {
        JournalWriter earlier(m_folder / "journal.db", [] {
            return SessionInfo{"/dev/ttyUSB0", false, kRecorderSource, "0.1.0", {}};
        });
        ASSERT_TRUE(earlier.start(0).status);
        for (int s = 0; s < 3; ++s) {
            int n = 0;
            for (const MeterFrame &frame : framesFrom(1, 400))
                testing::storeFrame(earlier, ++n, frame, utcNowMs());
            earlier.logCleared(LogClearCause::User);
        }
        earlier.endCleanly();
    }
    ASSERT_NE(testing::damageLeafPage(m_folder / "journal.db", "records", 0.5), 0);
    ASSERT_TRUE(m_broker->start({}));
    subscribe();
    // The damage check finds it while the recorder publishes from the journal.
    RecordOptions options = optionsFor({});
    options.journalKeepDays = 0;
    ASSERT_EQ(record(options, framesFrom(1, 60)), 0) << m_err.str();
    ASSERT_NE(m_err.str().find(" could not be read; it was moved aside to "), std::string::npos)
        << m_err.str();

    const auto all = sessions();
    ASSERT_EQ(all.size(), 1u);
    ASSERT_GE(all[0].readings, 50);
    EXPECT_TRUE(arrived(keysOf(all[0].id, static_cast<std::size_t>(all[0].readings))))
        << "the publisher reads on from the new journal: " << m_err.str();
}

TEST_F(PublishTest, ABrokerAwayMidStreamMissesNoReading)
{
    ASSERT_TRUE(m_broker->start({}));
    subscribe();
    const std::vector<MeterFrame> sent = framesFrom(1, 150);
    // The broker goes quiet first, so that readings are in flight, never
    // acknowledged, when it goes away. Nothing waits for the broker: the
    // recording's thread is not held up.
    QTimer::singleShot(1500, [&] { m_broker->freeze(); });
    QTimer::singleShot(2500, [&] { m_broker->stop(TestBroker::Wait::No); });
    // Started again from a second later, once it has ended: waiting here for
    // its end would hold up the recording, which runs on this thread, and
    // lose frames on the line.
    QTimer again;
    again.setInterval(20);
    QObject::connect(&again, &QTimer::timeout, &again, [&] {
        if (!m_broker->ended())
            return;
        again.stop();
        EXPECT_TRUE(m_broker->restart(TestBroker::Wait::No));
    });
    QTimer::singleShot(3500, &again, [&] { again.start(); });
    ASSERT_EQ(record(optionsFor({}), sent), 0) << m_err.str();
    EXPECT_NE(m_err.str().find("MQTT unreachable"), std::string::npos) << m_err.str();

    const auto all = sessions();
    ASSERT_EQ(all.size(), 1u);
    const auto got = records(all[0].id);
    ASSERT_GE(got.size(), sent.size() - 3);
    const auto expected = keysOf(all[0].id, got.size());
    ASSERT_TRUE(arrived(expected)) << m_err.str();
    expectFirstArrivalsInOrder(numbersOf(*m_subscriber), expected);
}

TEST_F(PublishTest, ARestartAfterAnOutageSendsTheBacklogFirst)
{
    ASSERT_TRUE(m_broker->start({}));
    m_broker->stop(); // away for the whole first run
    RecordOptions options = optionsFor({});
    options.count = 8;
    ASSERT_EQ(record(options, framesFrom(1, 8)), 0) << m_err.str();
    EXPECT_NE(m_err.str().find("readings not yet published"), std::string::npos) << m_err.str();

    ASSERT_TRUE(m_broker->restart());
    subscribe();
    options.count = 4;
    m_err.str({});
    ASSERT_EQ(record(options, framesFrom(100, 4)), 0) << m_err.str();
    ASSERT_EQ(sessions().size(), 2u);
    const auto expected = keysOfAllSessions();
    ASSERT_TRUE(arrived(expected)) << m_err.str();
    expectFirstArrivalsInOrder(numbersOf(*m_subscriber), expected);
    // The end counts this run's readings: the first run's backlog went out
    // too, but is not counted as published by this one.
    EXPECT_NE(m_err.str().find("ended: 4 readings, 4 published\n"), std::string::npos)
        << m_err.str();
}

// A journal that cannot be written does not silence the broker: the readings
// go to it from memory meanwhile, and the end says how many neither the
// journal nor the broker has.
TEST_F(PublishTest, AJournalThatCannotBeWrittenLeavesTheReadingsToTheBroker)
{
    // Its folder is a file: nobody, root included, can make the journal there.
    const std::filesystem::path blocker = m_folder / "not-a-folder";
    std::ofstream(blocker) << "x";
    ASSERT_TRUE(m_broker->start({}));
    subscribe();
    RecordOptions options = optionsFor({});
    options.journalPath = (blocker / "journal.db").string();
    options.count = 4;
    ASSERT_EQ(record(options, framesFrom(1, 4)), 0) << m_err.str();
    EXPECT_NE(m_err.str().find("cannot be written"), std::string::npos) << m_err.str();
    ASSERT_TRUE(
        testing::waitUntil([&] { return m_subscriber->payloadsOf("reading").size() >= 4; }, 10000))
        << m_err.str();
    const auto jsonl = linesOf(testing::readFile(m_folder / "readings.jsonl"));
    ASSERT_EQ(jsonl.size(), 4u);
    const auto arrivedReadings = m_subscriber->payloadsOf("reading");
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(jsonOf(arrivedReadings[i]).value("number").toInteger(),
                  static_cast<qint64>(i + 1));
        EXPECT_EQ(jsonOf(arrivedReadings[i]).value("data"), jsonOf(jsonl[i]).value("data"));
    }
    EXPECT_NE(m_err.str().find("ended: 4 readings, 4 published\n"), std::string::npos)
        << m_err.str();

    // With the broker away as well, the end says what only the files hold.
    m_broker->stop();
    m_err.str({});
    ASSERT_EQ(record(options, framesFrom(1, 4)), 0) << m_err.str();
    EXPECT_NE(m_err.str().find("ended: 4 readings, 0 published, 4 neither journaled nor published"),
              std::string::npos)
        << m_err.str();
}

TEST_F(PublishTest, WithoutAJournalReadingsGoOutLiveAndTheLossIsSaid)
{
    ASSERT_TRUE(m_broker->start({}));
    subscribe();
    RecordOptions options = optionsFor({});
    options.journal = false;
    options.count = 5;
    ASSERT_EQ(record(options, framesFrom(1, 5)), 0) << m_err.str();
    EXPECT_NE(m_err.str().find("without a journal, readings the broker misses are lost"),
              std::string::npos)
        << m_err.str();
    ASSERT_TRUE(
        testing::waitUntil([&] { return m_subscriber->payloadsOf("reading").size() >= 5; }, 10000));
    const auto jsonl = linesOf(testing::readFile(m_folder / "readings.jsonl"));
    EXPECT_EQ(m_subscriber->payloadsOf("reading"), jsonl);
    EXPECT_TRUE(jsonOf(jsonl.front()).value("session").isNull());
}

TEST_F(PublishTest, AWrongPasswordIsToldAndRecordingGoesOnUntilTheRightOneSendsAll)
{
    ASSERT_TRUE(m_broker->start({true, "lab", "right-pass", {}}));
    subscribe({{}, "lab", "right-pass"});
    RecordOptions options = optionsFor({});
    options.count = 4;
    options.publish.credentialsFile = writeCredentials("lab\nwrong-pass\n");
    ASSERT_EQ(record(options, framesFrom(1, 4)), 0) << m_err.str();
    const std::string told = m_err.str();
    EXPECT_NE(told.find("MQTT login refused"), std::string::npos) << told;
    EXPECT_EQ(told.find("wrong-pass"), std::string::npos) << "the password is never shown";
    EXPECT_TRUE(m_subscriber->payloadsOf("reading").empty());
    auto all = sessions();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(records(all[0].id).size(), 4u) << "recording went on";

    options.publish.credentialsFile = writeCredentials("lab\nright-pass\n");
    ASSERT_EQ(record(options, framesFrom(10, 4)), 0) << m_err.str();
    ASSERT_EQ(sessions().size(), 2u);
    const auto expected = keysOfAllSessions();
    ASSERT_TRUE(arrived(expected)) << m_err.str();
    expectFirstArrivalsInOrder(numbersOf(*m_subscriber), expected);
}

TEST_F(PublishTest, TlsVerifiesTheBrokerAgainstTheAuthorityGiven)
{
    const std::filesystem::path tls = m_folder / "tls";
    const std::filesystem::path stranger = m_folder / "stranger";
    std::filesystem::create_directories(tls);
    std::filesystem::create_directories(stranger);
    ASSERT_TRUE(testing::makeTestCertificates(tls, "Ampertrace Test Authority"));
    ASSERT_TRUE(testing::makeTestCertificates(stranger, "Stranger Authority"));
    ASSERT_TRUE(m_broker->start({false, {}, {}, tls}));
    subscribe({(tls / "ca.crt").string(), {}, {}});

    RecordOptions options = optionsFor({});
    options.count = 4;
    options.publish.caFile = (stranger / "ca.crt").string();
    ASSERT_EQ(record(options, framesFrom(1, 4)), 0) << m_err.str();
    EXPECT_NE(m_err.str().find("MQTT TLS failed"), std::string::npos) << m_err.str();
    EXPECT_NE(m_err.str().find("certificate verify failed"), std::string::npos) << m_err.str();
    EXPECT_TRUE(m_subscriber->payloadsOf("reading").empty());

    m_err.str({});
    options.publish.caFile = (tls / "ca.crt").string();
    ASSERT_EQ(record(options, framesFrom(10, 4)), 0) << m_err.str();
    ASSERT_EQ(sessions().size(), 2u);
    ASSERT_TRUE(arrived(keysOfAllSessions())) << m_err.str();
}

TEST_F(PublishTest, AlarmsAndHomeAssistantsSensorsReachTheBroker)
{
    ASSERT_TRUE(m_broker->start({}));
    m_subscriber = std::make_unique<TestSubscriber>(m_broker->port(), "#");
    ASSERT_TRUE(testing::waitUntil([&] { return m_subscriber->subscribed(); }, 5000));
    RecordOptions options = optionsFor({});
    std::string error;
    ASSERT_TRUE(addAlarmOption("V<1.0", options.alarms, error)) << error;
    ASSERT_TRUE(addAlarmOption("V>1.5", options.alarms, error)) << error;
    options.publish.discoveryPrefix = kDefaultDiscoveryPrefix;
    const std::string voltageConfig = "homeassistant/sensor/bench-1_voltage/config";
    const std::string resistanceConfig = "homeassistant/sensor/bench-1_resistance/config";

    // Home Assistant starts again once the first config is there: it says
    // so on its status topic, and the configs come again.
    QTimer homeAssistant;
    homeAssistant.setInterval(10);
    QObject::connect(&homeAssistant, &QTimer::timeout, &homeAssistant, [&] {
        if (m_subscriber->payloadsOn(voltageConfig).empty())
            return;
        homeAssistant.stop();
        EXPECT_TRUE(m_subscriber->publish("homeassistant/status", "online"));
    });
    homeAssistant.start();
    const std::vector<MeterFrame> sent = alarmingFrames();
    ASSERT_EQ(record(options, sent), 0) << m_err.str();

    const auto all = sessions();
    ASSERT_EQ(all.size(), 1u);
    const auto got = records(all[0].id);
    ASSERT_GE(got.size(), sent.size() - 2) << m_err.str();
    const auto changes = alarmRecords(got);
    ASSERT_EQ(changes.size(), 4u);
    ASSERT_TRUE(testing::waitUntil(
        [&] { return m_subscriber->payloadsOf("alarm/event").size() >= changes.size(); }, 10000))
        << m_err.str();

    // Each change on alarm/event, in order, as the journal has it.
    Journal journal;
    ASSERT_TRUE(journal.open(m_folder / "journal.db", Journal::OpenOptions{false}));
    std::vector<JournalEvent> journaled;
    ASSERT_TRUE(journal.events(all[0].id, journaled));
    const auto events = m_subscriber->payloadsOn("ampertrace/bench-1/alarm/event");
    ASSERT_EQ(events.size(), changes.size()) << "each once, the broker there throughout";
    ASSERT_EQ(journaled.size(), changes.size());
    const struct {
        const char *event, *bound;
        double limit;
        const char *from, *state;
    } expected[] = {
        {"raised", "low", 1.0, "normal", "active-unacknowledged"},
        {"cleared", "low", 1.0, "active-unacknowledged", "cleared-unacknowledged"},
        {"raised", "high", 1.5, "cleared-unacknowledged", "active-unacknowledged"},
        {"cleared", "high", 1.5, "active-unacknowledged", "cleared-unacknowledged"},
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject json = jsonOf(events[i]);
        const bool overload = changes[i]->frame == kVoltsOverload;
        EXPECT_EQ(json.value("event").toString().toStdString(), expected[i].event);
        EXPECT_EQ(json.value("quantity").toString(), "V");
        EXPECT_EQ(json.value("bound").toString().toStdString(), expected[i].bound);
        EXPECT_EQ(json.value("limit").toDouble(), expected[i].limit);
        if (overload)
            EXPECT_TRUE(json.value("value").isNull());
        else
            EXPECT_EQ(json.value("value").toDouble(), changes[i]->value);
        EXPECT_EQ(json.value("overload"), overload ? QJsonValue("positive") : QJsonValue(false));
        EXPECT_EQ(json.value("from").toString().toStdString(), expected[i].from);
        EXPECT_EQ(json.value("state").toString().toStdString(), expected[i].state);
        EXPECT_EQ(json.value("number").toInteger(), changes[i]->number);
        EXPECT_EQ(json.value("utc_ms").toInteger(), changes[i]->utcMs);
        EXPECT_EQ(events[i], journaled[i].detail) << "the journal's event, as it is";
    }

    // The state of every limit: as the recording began, then at each change.
    const auto states = m_subscriber->payloadsOn("ampertrace/bench-1/alarm");
    ASSERT_EQ(states.size(), 1 + changes.size());
    const QJsonArray first = jsonOf(states.front()).value("alarms").toArray();
    ASSERT_EQ(first.size(), 1) << "two bounds of V, one limit";
    EXPECT_EQ(first[0].toObject().value("state").toString(), "normal");
    EXPECT_TRUE(first[0].toObject().value("number").isNull()) << "no reading yet";
    const QJsonObject last = jsonOf(states.back());
    EXPECT_FALSE(last.value("time").toString().isEmpty());
    const QJsonObject limit = last.value("alarms").toArray()[0].toObject();
    EXPECT_EQ(limit.value("quantity").toString(), "V");
    EXPECT_EQ(limit.value("low").toDouble(), 1.0);
    EXPECT_EQ(limit.value("high").toDouble(), 1.5);
    EXPECT_EQ(limit.value("deadband_percent").toDouble(), 1.0);
    EXPECT_EQ(limit.value("state").toString(), "cleared-unacknowledged");
    EXPECT_EQ(limit.value("bound").toString(), "high");
    EXPECT_EQ(limit.value("value").toDouble(), 1.2);
    EXPECT_FALSE(limit.value("overload").toBool());
    EXPECT_EQ(limit.value("number").toInteger(), changes.back()->number);
    EXPECT_FALSE(limit.value("since").isNull());

    // Home Assistant's configs: one per quantity, again after "online".
    const auto voltage = m_subscriber->payloadsOn(voltageConfig);
    ASSERT_GE(voltage.size(), 2u) << "sent again when Home Assistant said online";
    EXPECT_EQ(voltage.front(), voltage.back());
    const QJsonObject config = jsonOf(voltage.front());
    EXPECT_EQ(config.value("name").toString(), "Voltage");
    EXPECT_EQ(config.value("unique_id").toString(), "ampertrace_bench-1_voltage");
    EXPECT_EQ(config.value("state_topic").toString(), "ampertrace/bench-1/state/voltage");
    EXPECT_EQ(config.value("value_template").toString(), "{{ value_json }}");
    EXPECT_EQ(config.value("device_class").toString(), "voltage");
    EXPECT_EQ(config.value("unit_of_measurement").toString(), "V");
    EXPECT_EQ(config.value("state_class").toString(), "measurement");
    EXPECT_EQ(config.value("availability_topic").toString(), "ampertrace/bench-1/status");
    EXPECT_EQ(config.value("payload_available").toString(), "online");
    EXPECT_EQ(config.value("payload_not_available").toString(), "offline");
    const QJsonObject device = config.value("device").toObject();
    EXPECT_EQ(device.value("identifiers").toArray(), QJsonArray{"ampertrace_bench-1"});
    EXPECT_EQ(device.value("name").toString(), "bench-1");
    EXPECT_EQ(device.value("model").toString(), "Digital multimeter");
    const QJsonObject origin = config.value("origin").toObject();
    EXPECT_EQ(origin.value("name").toString(), "Ampertrace");
    EXPECT_EQ(origin.value("sw_version").toString(), AMPERTRACE_VERSION);
    const auto resistance = m_subscriber->payloadsOn(resistanceConfig);
    ASSERT_FALSE(resistance.empty());
    const QJsonObject ohms = jsonOf(resistance.front());
    EXPECT_EQ(ohms.value("unit_of_measurement").toString(), "k\u03A9");
    EXPECT_EQ(ohms.value("state_topic").toString(), "ampertrace/bench-1/state/resistance");
    EXPECT_FALSE(ohms.contains("device_class")) << "Home Assistant has none for resistance";
    EXPECT_EQ(ohms.value("device").toObject(), device) << "one device";

    // Each reading's value in its sensor's unit on its state topic, after
    // its config; null for the overload.
    std::vector<std::string> voltageStates;
    std::vector<std::string> ohmStates;
    for (const JournalRecord &r : got) {
        if (r.frame == kOneKilohm)
            ohmStates.push_back("1"); // in kΩ
        else
            voltageStates.push_back(r.frame == kVoltsOverload ? "null"
                                                              : (r.value == 1.2 ? "1.2" : "0.9"));
    }
    EXPECT_EQ(m_subscriber->payloadsOn("ampertrace/bench-1/state/voltage"), voltageStates);
    EXPECT_EQ(m_subscriber->payloadsOn("ampertrace/bench-1/state/resistance"), ohmStates);
    const auto all_ = m_subscriber->messages();
    const auto firstOf = [&](const std::string &topic) {
        return std::find_if(all_.begin(), all_.end(),
                            [&](const auto &m) { return m.topic == topic; }) -
               all_.begin();
    };
    EXPECT_LT(firstOf(voltageConfig), firstOf("ampertrace/bench-1/state/voltage"));
    EXPECT_LT(firstOf(resistanceConfig), firstOf("ampertrace/bench-1/state/resistance"));

    // Retained: the alarm state and the configs, for whoever comes later;
    // the events and states were not retained.
    TestSubscriber later(m_broker->port(), "#", {}, "ampertrace-test-later");
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            return !later.payloadsOn("ampertrace/bench-1/alarm").empty() &&
                   !later.payloadsOn(resistanceConfig).empty();
        },
        5000));
    EXPECT_EQ(later.payloadsOn("ampertrace/bench-1/alarm"),
              std::vector<std::string>{states.back()});
    EXPECT_EQ(later.payloadsOn(voltageConfig), std::vector<std::string>{voltage.back()});
    EXPECT_TRUE(later.payloadsOf("event").empty());
    EXPECT_TRUE(later.payloadsOn("ampertrace/bench-1/state/voltage").empty());
}

// A reading of each quantity the meter measures: 1.2 V, 1.234 mA, 1 kΩ,
// 50 Hz, 2.2 nF, 50.5 %.
struct QuantityReading {
    const char *word;
    MeterFrame frame;
    const char *unit;
    int precision;
    const char *deviceClass; // null: none
    const char *state;       // the value in `unit`
};

std::vector<QuantityReading> readingsOfEachQuantity()
{
    auto frame = [](FunctionCode function, int display, int range, bool duty = false) {
        FrameFields f = testing::displayFields(function, display, range);
        f.dutyFlag = duty;
        f.autoFlag = true;
        return encodeFrame(f);
    };
    return {
        {"voltage", volts(1.2), "V", 3, "voltage", "1.2"},
        {"current", frame(FunctionCode::Milliampere, 1234, 0), "mA", 3, "current", "1.234"},
        {"resistance", kOneKilohm, "k\u03A9", 3, nullptr, "1"},
        {"frequency", frame(FunctionCode::Frequency, 5000, 0), "Hz", 2, "frequency", "50"},
        {"capacitance", frame(FunctionCode::Capacitance, 2200, 0), "nF", 3, nullptr, "2.2"},
        {"duty", frame(FunctionCode::Frequency, 505, 0, true), "%", 1, nullptr, "50.5"},
    };
}

// Home Assistant gets each sensor in a unit that fits the meter's readings
// (not 2.2e-09 F), with a display precision, and its states in that unit.
TEST_F(PublishTest, HomeAssistantsSensorsComeInAFittingUnitWithADisplayPrecision)
{
    ASSERT_TRUE(m_broker->start({}));
    m_subscriber = std::make_unique<TestSubscriber>(m_broker->port(), "#");
    ASSERT_TRUE(testing::waitUntil([&] { return m_subscriber->subscribed(); }, 5000));
    RecordOptions options = optionsFor({});
    options.publish.discoveryPrefix = kDefaultDiscoveryPrefix;
    const std::vector<QuantityReading> quantities = readingsOfEachQuantity();
    // Enough at 1.2 V first that frames lost while the link aligns change nothing.
    std::vector<MeterFrame> sent(6, volts(1.2));
    for (const QuantityReading &q : quantities)
        sent.insert(sent.end(), 2, q.frame);
    ASSERT_EQ(record(options, sent), 0) << m_err.str();

    for (const QuantityReading &q : quantities) {
        SCOPED_TRACE(q.word);
        const std::string topic = std::string("homeassistant/sensor/bench-1_") + q.word + "/config";
        ASSERT_TRUE(
            testing::waitUntil([&] { return !m_subscriber->payloadsOn(topic).empty(); }, 5000));
        const QJsonObject config = jsonOf(m_subscriber->payloadsOn(topic).front());
        EXPECT_EQ(config.value("unit_of_measurement").toString().toStdString(), q.unit);
        EXPECT_EQ(config.value("suggested_display_precision"), QJsonValue(q.precision));
        if (q.deviceClass)
            EXPECT_EQ(config.value("device_class").toString().toStdString(), q.deviceClass);
        else
            EXPECT_FALSE(config.contains("device_class"));
        const auto states =
            m_subscriber->payloadsOn(std::string("ampertrace/bench-1/state/") + q.word);
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.back(), q.state);
    }
}

// The alarms as Home Assistant entities: each limit a binary sensor of the
// class problem on the retained alarm state, with the sensors' availability,
// announced as publishing starts and as the limits change (one removed is
// removed from Home Assistant too).
TEST_F(PublishTest, EachLimitIsAProblemSensorOnTheRetainedAlarmState)
{
    ASSERT_TRUE(m_broker->start({}));
    m_subscriber = std::make_unique<TestSubscriber>(m_broker->port(), "#");
    ASSERT_TRUE(testing::waitUntil([&] { return m_subscriber->subscribed(); }, 5000));
    RecordOptions options = optionsFor({});
    options.publish.discoveryPrefix = kDefaultDiscoveryPrefix;
    std::string error;
    ASSERT_TRUE(addAlarmOption("V<1.0", options.alarms, error)) << error;
    ASSERT_TRUE(addAlarmOption("V>1.5", options.alarms, error)) << error;
    ASSERT_TRUE(addAlarmOption("F>2n", options.alarms, error)) << error;
    ASSERT_EQ(record(options, alarmingFrames()), 0) << m_err.str();

    const struct {
        const char *word, *quantity, *name;
    } limits[] = {{"voltage", "V", "Voltage alarm"}, {"capacitance", "F", "Capacitance alarm"}};
    const QJsonObject sensor =
        jsonOf(m_subscriber->payloadsOn("homeassistant/sensor/bench-1_voltage/config").front());
    for (const auto &limit : limits) {
        SCOPED_TRACE(limit.word);
        const std::string topic =
            std::string("homeassistant/binary_sensor/bench-1_") + limit.word + "_alarm/config";
        const auto configs = m_subscriber->payloadsOn(topic);
        ASSERT_EQ(configs.size(), 1u) << "announced once, before any reading of its quantity";
        const QJsonObject config = jsonOf(configs.front());
        EXPECT_EQ(config.value("name").toString().toStdString(), limit.name);
        EXPECT_EQ(config.value("unique_id").toString().toStdString(),
                  std::string("ampertrace_bench-1_") + limit.word + "_alarm");
        EXPECT_EQ(config.value("device_class").toString(), "problem");
        EXPECT_EQ(config.value("state_topic").toString(), "ampertrace/bench-1/alarm");
        EXPECT_EQ(config.value("json_attributes_topic").toString(), "ampertrace/bench-1/alarm");
        EXPECT_TRUE(config.value("value_template")
                        .toString()
                        .contains(QStringLiteral("'%1'").arg(QString::fromUtf8(limit.quantity))))
            << "picks its own limit's state";
        for (const char *same : {"availability_topic", "payload_available", "payload_not_available",
                                 "device", "origin"})
            EXPECT_EQ(config.value(same), sensor.value(same)) << same;
        EXPECT_FALSE(config.contains("unit_of_measurement"));
    }
    // Retained for Home Assistant starting later, as the sensors' are.
    TestSubscriber later(m_broker->port(), "homeassistant/binary_sensor/#", {},
                         "ampertrace-test-later");
    ASSERT_TRUE(testing::waitUntil(
        [&] { return later.payloadsOf("config").size() == std::size(limits); }, 5000));
}

// What Home Assistant makes of the retained alarm state with the binary
// sensors' templates: on while its limit is beyond its bound, off once back
// within (acknowledged or not), unknown once the limit is gone. Rendered by
// the template engine Home Assistant uses (Jinja2, sandboxed).
TEST_F(PublishTest, TheProblemSensorsTemplatesFollowTheirLimitsState)
{
    QProcess check;
    check.start(QStringLiteral("python3"), {"-c", "import jinja2.sandbox"});
    if (!check.waitForFinished(10000) || check.exitStatus() != QProcess::NormalExit ||
        check.exitCode() != 0)
        GTEST_SKIP() << "no python3 with Jinja2 to render Home Assistant's templates "
                        "(Debian package python3-jinja2)";
    ASSERT_TRUE(m_broker->start({}));
    subscribeAll();
    RecordingService::Config config;
    config.journal = false;
    config.source = kProgramSource;
    config.version = "test";
    config.publishing = discoverySetup();
    config.port = [] { return std::string("/dev/ttyUSB0"); };
    config.simulated = [] { return false; };
    RecordingService service(std::move(config), [](const RecordingNotice &) {});
    std::vector<AlarmLimit> limits = testing::alarmLimits({"V<1.0", "F>2n"});
    AlarmMonitor monitor(limits);
    testing::SteppedClock clock;
    clock.ms = 1'797'000'000'000;
    RecordMaker maker(clock);
    maker.addListener(service);
    maker.addListener(monitor);
    service.attachAlarms(monitor);
    ASSERT_TRUE(service.startPublishing("bench-1", true));
    const auto frame = [&](const MeterFrame &f) {
        clock.ms += 500;
        maker.make(decodeFrame(f), f);
    };
    const std::string voltageTopic = "homeassistant/binary_sensor/bench-1_voltage_alarm/config";
    const std::string faradTopic = "homeassistant/binary_sensor/bench-1_capacitance_alarm/config";
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            return !m_subscriber->payloadsOn(voltageTopic).empty() &&
                   !m_subscriber->payloadsOn(faradTopic).empty();
        },
        5000));
    const QJsonObject voltage = jsonOf(m_subscriber->payloadsOn(voltageTopic).back());
    const QJsonObject farad = jsonOf(m_subscriber->payloadsOn(faradTopic).back());
    // The state and attributes Home Assistant would take from the newest
    // retained alarm state, once `count` states have arrived.
    const auto seen = [&](const QJsonObject &sensor, std::size_t count) {
        EXPECT_TRUE(testing::waitUntil(
            [&] { return m_subscriber->payloadsOf("alarm").size() >= count; }, 5000));
        const std::string state = m_subscriber->payloadsOf("alarm").back();
        return std::make_pair(
            rendered(sensor.value("value_template").toString().toStdString(), state),
            jsonOf(rendered(sensor.value("json_attributes_template").toString().toStdString(),
                            state)));
    };
    std::size_t states = 1;
    EXPECT_EQ(seen(voltage, states).first, "OFF") << "no reading yet";
    EXPECT_EQ(seen(voltage, states).second.value("alarm_state").toString(), "normal");

    frame(volts(0.9)); // V raised
    ++states;
    EXPECT_EQ(seen(voltage, states).first, "ON");
    EXPECT_EQ(seen(voltage, states).second.value("bound").toString(), "low");
    EXPECT_EQ(seen(voltage, states).second.value("value").toDouble(), 0.9);
    EXPECT_EQ(seen(farad, states).first, "OFF");
    monitor.acknowledgeAll(clock.ms);
    ++states;
    EXPECT_EQ(seen(voltage, states).first, "ON") << "acknowledged, still beyond";
    frame(volts(1.2)); // V back within
    ++states;
    EXPECT_EQ(seen(voltage, states).first, "OFF");
    FrameFields nanofarads = testing::displayFields(FunctionCode::Capacitance, 2200, 0);
    frame(encodeFrame(nanofarads)); // 2.2 nF: F raised
    ++states;
    EXPECT_EQ(seen(farad, states).first, "ON");
    EXPECT_EQ(seen(voltage, states).first, "OFF");
    frame(volts(1.2));
    frame(testing::voltageOverloadFrame(12022, 1, true)); // -OL: V below its low bound
    states += 1;
    EXPECT_EQ(seen(voltage, states).first, "ON");
    EXPECT_EQ(seen(voltage, states).second.value("overload").toString(), "negative");

    // The limit of F removed: its sensor goes from Home Assistant (an empty
    // retained config), and its template, should it still run, says unknown.
    monitor.setLimits(testing::alarmLimits({"V<1.0"}));
    ++states;
    ASSERT_TRUE(
        testing::waitUntil([&] { return m_subscriber->payloadsOn(faradTopic).size() == 2; }, 5000));
    EXPECT_EQ(m_subscriber->payloadsOn(faradTopic).back(), "");
    EXPECT_EQ(seen(farad, states).first, "None");
    EXPECT_EQ(seen(farad, states).second, QJsonObject());
    EXPECT_EQ(m_subscriber->payloadsOn(voltageTopic).size(), 1u) << "V's stays as it was";
    service.detachAlarms();
    service.finish(SessionEnd::Clean, std::chrono::milliseconds(2000));
}

TEST_F(PublishTest, AlarmEventsWhileTheBrokerIsAwayGoOutInOrderOnceItIsBack)
{
    ASSERT_TRUE(m_broker->start({}));
    subscribe();
    m_broker->stop(); // away as the alarms change
    QTimer::singleShot(1200, [&] { EXPECT_TRUE(m_broker->restart(TestBroker::Wait::No)); });
    RecordOptions options = optionsFor({});
    std::string error;
    ASSERT_TRUE(addAlarmOption("V<1.0", options.alarms, error)) << error;
    ASSERT_TRUE(addAlarmOption("V>1.5", options.alarms, error)) << error;
    // Readings go on long enough for the publisher to find the broker back.
    const std::vector<MeterFrame> sent = alarmingFrames(60);
    ASSERT_EQ(record(options, sent), 0) << m_err.str();
    EXPECT_NE(m_err.str().find("MQTT unreachable"), std::string::npos) << m_err.str();

    const auto all = sessions();
    ASSERT_EQ(all.size(), 1u);
    const auto got = records(all[0].id);
    const auto changes = alarmRecords(got);
    ASSERT_EQ(changes.size(), 4u);
    ASSERT_TRUE(testing::waitUntil(
        [&] { return m_subscriber->payloadsOf("alarm/event").size() >= changes.size(); }, 10000))
        << m_err.str();
    const auto events = m_subscriber->payloadsOf("alarm/event");
    ASSERT_EQ(events.size(), changes.size()) << "each once";
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject json = jsonOf(events[i]);
        EXPECT_EQ(json.value("number").toInteger(), changes[i]->number) << "in order";
        EXPECT_EQ(json.value("event").toString(), i % 2 == 0 ? "raised" : "cleared");
    }
    const auto states = m_subscriber->payloadsOf("alarm");
    ASSERT_FALSE(states.empty());
    const QJsonObject last = jsonOf(states.back()).value("alarms").toArray()[0].toObject();
    EXPECT_EQ(last.value("state").toString(), "cleared-unacknowledged") << "the newest state";
    EXPECT_EQ(last.value("number").toInteger(), changes.back()->number);
}

// The program changes its limits while it records: the retained state on the
// broker follows at once, without waiting for a reading.
TEST_F(PublishTest, ChangedLimitsReachTheRetainedStateAtOnce)
{
    ASSERT_TRUE(m_broker->start({}));
    subscribe();
    PublishOptions options;
    options.address = m_broker->address();
    options.meterId = "bench-1";
    PublishSetup setup;
    std::string error;
    ASSERT_TRUE(preparePublishing(options, setup, error)) << error;
    RecordingService::Config config;
    config.journal = false;
    config.source = kProgramSource;
    config.version = "test";
    config.publishing = setup;
    config.port = [] { return std::string("/dev/ttyUSB0"); };
    config.simulated = [] { return false; };
    RecordingService service(std::move(config), [](const RecordingNotice &) {});
    std::vector<AlarmLimit> limits;
    ASSERT_TRUE(addAlarmOption("V<1.0", limits, error)) << error;
    AlarmMonitor monitor(limits);
    service.attachAlarms(monitor);
    ASSERT_TRUE(service.startPublishing("bench-1", true));
    const auto limitsOnBroker = [&] {
        const auto states = m_subscriber->payloadsOf("alarm");
        return states.empty() ? QJsonArray() : jsonOf(states.back()).value("alarms").toArray();
    };
    ASSERT_TRUE(testing::waitUntil([&] { return limitsOnBroker().size() == 1; }, 5000));
    EXPECT_EQ(limitsOnBroker()[0].toObject().value("low").toDouble(), 1.0);

    ASSERT_TRUE(addAlarmOption("A>200m", limits, error)) << error;
    monitor.setLimits(limits);
    ASSERT_TRUE(testing::waitUntil([&] { return limitsOnBroker().size() == 2; }, 5000));
    EXPECT_EQ(limitsOnBroker()[1].toObject().value("quantity").toString(), "A");
    EXPECT_EQ(limitsOnBroker()[1].toObject().value("high").toDouble(), 0.2);

    monitor.setLimits({});
    ASSERT_TRUE(testing::waitUntil([&] { return limitsOnBroker().isEmpty(); }, 5000))
        << "every limit removed: the retained state says so";
    service.detachAlarms();
    service.finish(SessionEnd::Clean, std::chrono::milliseconds(2000));
}

// ampertrace-cli record as a process.
class PublishProcess : public PublishTest
{
protected:
    QProcess *start(const QStringList &arguments)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(AMPERTRACE_CLI), arguments);
        EXPECT_TRUE(m_process.waitForStarted(5000));
        return &m_process;
    }
    QString path(const char *name) const
    {
        return QString::fromStdString((m_folder / name).string());
    }
    QProcess m_process;
};

TEST_F(PublishProcess, AKilledRecorderIsSeenOfflineThroughItsLastWill)
{
    ASSERT_TRUE(m_broker->start({}));
    subscribe();
    QProcess *recorder =
        start({"record", "--virtual", "--journal", path("journal.db"), "--mqtt",
               QString::fromStdString(m_broker->address()), "--meter-id", "killed"});
    ASSERT_TRUE(
        testing::waitUntil([&] { return m_subscriber->payloadsOf("reading").size() >= 2; }, 10000))
        << recorder->readAllStandardError().toStdString();
    ASSERT_EQ(m_subscriber->payloadsOf("status").back(), "online");
    EXPECT_NE(m_subscriber->payloadsOf("reading").front().find("\"simulated\":true"),
              std::string::npos);
    recorder->kill(); // SIGKILL: no chance to say goodbye
    ASSERT_TRUE(recorder->waitForFinished(5000));
    EXPECT_TRUE(testing::waitUntil(
        [&] { return m_subscriber->payloadsOf("status").back() == "offline"; }, 5000));
}

TEST_F(PublishProcess, WhatCannotBeUsedSafelyIsRefusedAtStart)
{
    ASSERT_TRUE(m_broker->start({}));
    const QString loopback = QString::fromStdString(m_broker->address());
    struct Case {
        QStringList args;
        const char *told;
    } cases[] = {
        {{"--mqtt", loopback, "--meter-id", "lab#1"}, "not a meter name"},
        {{"--mqtt", loopback, "--mqtt-credentials",
          QString::fromStdString(writeCredentials("lab\ns3cret\n", 0644, "shared.credentials"))},
         "read by others"},
        {{"--mqtt", "mqtt://lab:s3cret@127.0.0.1"}, "--mqtt-credentials"},
        {{"--mqtt", "mqtt://192.0.2.1", "--mqtt-credentials",
          QString::fromStdString(writeCredentials("lab\ns3cret\n", 0600))},
         "unencrypted"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.told);
        QProcess *recorder =
            start(QStringList{"record", "--virtual", "--journal", path("journal.db")} + c.args);
        ASSERT_TRUE(recorder->waitForFinished(10000));
        const std::string err = recorder->readAllStandardError().toStdString();
        EXPECT_EQ(recorder->exitCode(), 2) << err;
        EXPECT_NE(err.find(c.told), std::string::npos) << err;
        EXPECT_EQ(err.find("s3cret"), std::string::npos) << "the password is never shown";
    }
}

} // namespace
} // namespace ampertrace
