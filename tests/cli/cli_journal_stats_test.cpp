// ampertrace-cli journal stats: the figures against a direct count over the
// readings, spans by time and by reading number with both ends included,
// several quantities, the charge of a current, and failures.
#include "cli/journal_commands.h"
#include "history/statistics.h"
#include "log/iso_time.h"
#include "log/stamp_clock.h"
#include "tests/history/history_test_support.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

QJsonObject jsonOf(const std::string &text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

class JournalStats : public HistoryFolder
{
protected:
    void SetUp() override
    {
        HistoryFolder::SetUp();
        ASSERT_TRUE(journal.open(journalPath()));
    }
    std::vector<std::string> args(std::vector<std::string> words)
    {
        words.insert(words.begin(), "stats");
        words.push_back("--journal");
        words.push_back(journalPath().string());
        return words;
    }
    Journal journal;
};

TEST_F(JournalStats, TheJsonObjectHoldsEveryFigureAsNumbers)
{
    const testing::GeneratedSession g = testing::generateSession(20000, kStart, 7000);
    const std::int64_t id = testing::writeGenerated(journal, g);
    const CommandRun run = journalCommand(args({std::to_string(id), "--json"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << "one object, one line";
    const QJsonObject object = jsonOf(run.out);
    EXPECT_EQ(object.value("session").toInteger(), id);
    EXPECT_EQ(object.value("from").toString().toStdString(), isoLocalTime(g.rows.front().utcMs));
    EXPECT_EQ(object.value("to").toString().toStdString(), isoLocalTime(g.rows.back().utcMs));
    const QJsonArray quantities = object.value("quantities").toArray();
    ASSERT_EQ(quantities.size(), 1);
    const QJsonObject v = quantities.at(0).toObject();
    // A direct count over the readings the journal gives back.
    const SessionData data = testing::sessionOfFrames(g.rows, g.events);
    const Series &s = data.series().front();
    std::int64_t count = 0;
    std::int64_t overloads = 0;
    double sum = 0;
    std::size_t maxAt = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s.isOverload(i)) {
            ++overloads;
            continue;
        }
        ++count;
        sum += s.value(i);
        if (s.value(i) > s.value(maxAt) || s.isOverload(maxAt))
            maxAt = i;
    }
    EXPECT_EQ(v.value("quantity").toString(), QStringLiteral("voltage"));
    EXPECT_EQ(v.value("unit").toString(), QStringLiteral("V"));
    EXPECT_EQ(v.value("count").toInteger(), count);
    EXPECT_EQ(v.value("overloads").toInteger(), overloads);
    EXPECT_NEAR(v.value("mean").toDouble(), sum / static_cast<double>(count), 1e-12);
    EXPECT_TRUE(v.value("stddev").isDouble());
    const QJsonObject max = v.value("max").toObject();
    EXPECT_EQ(max.value("value").toDouble(), g.spikeVolts);
    EXPECT_EQ(max.value("number").toInteger(), s.number(maxAt));
    EXPECT_EQ(max.value("time").toString().toStdString(), isoLocalTime(s.time(maxAt)));
    EXPECT_TRUE(v.value("min").toObject().value("value").isDouble());
    EXPECT_DOUBLE_EQ(v.value("duration_s").toDouble(),
                     static_cast<double>(g.rows.back().utcMs - g.rows.front().utcMs) / 1000);
    EXPECT_FALSE(v.contains("charge_ah")) << "only a current has a charge";
}

TEST_F(JournalStats, SpansByTimeOrNumberIncludeBothEnds)
{
    // Volts, then ohms, then a current: numbers 1-100, 101-130, 131-200.
    testing::SessionMaker maker(journal, kStart);
    std::int64_t t = kStart;
    for (int i = 0; i < 100; ++i)
        maker.add(t += 500, testing::voltsFrame(0.01 * i));
    for (int i = 0; i < 30; ++i)
        maker.add(t += 500, testing::meterFrame(FunctionCode::Resistance, 1, 10000 + i));
    for (int i = 0; i < 70; ++i)
        maker.add(t += 1000, testing::meterFrame(FunctionCode::HighCurrent, 0, 1000));
    maker.end(t + 500);
    const std::string id = std::to_string(maker.id());

    // #91 to #140: ten volts, thirty ohms, ten amperes.
    CommandRun run = journalCommand(args({id, "--from", "#91", "--to", "#140", "--json"}));
    ASSERT_EQ(run.status, 0) << run.err;
    QJsonArray q = jsonOf(run.out).value("quantities").toArray();
    ASSERT_EQ(q.size(), 3);
    EXPECT_EQ(q.at(0).toObject().value("unit").toString(), QStringLiteral("\u03A9"));
    EXPECT_EQ(q.at(0).toObject().value("count").toInteger(), 30);
    EXPECT_EQ(q.at(1).toObject().value("count").toInteger(), 10);
    EXPECT_EQ(q.at(2).toObject().value("count").toInteger(), 10);
    EXPECT_EQ(q.at(1).toObject().value("min").toObject().value("number").toInteger(), 91);
    // Ten amperes a second apart: 9 s of 1 A.
    const QJsonObject amps = q.at(0).toObject().value("unit").toString() == "A" ? q.at(0).toObject()
                             : q.at(1).toObject().value("unit").toString() == "A"
                                 ? q.at(1).toObject()
                                 : q.at(2).toObject();
    EXPECT_NEAR(amps.value("charge_ah").toDouble(), 9.0 / 3600, 1e-15);

    // By time: the readings at both given moments are in.
    const std::int64_t from = kStart + 500 * 10; // reading 10
    const std::int64_t to = kStart + 500 * 20;   // reading 20
    run = journalCommand(
        args({id, "--from", isoLocalTime(from), "--to", isoLocalTime(to), "--json"}));
    ASSERT_EQ(run.status, 0) << run.err;
    const QJsonObject object = jsonOf(run.out);
    EXPECT_EQ(object.value("from").toString().toStdString(), isoLocalTime(from));
    q = object.value("quantities").toArray();
    ASSERT_EQ(q.size(), 1);
    EXPECT_EQ(q.at(0).toObject().value("count").toInteger(), 11);

    // The text: the span, then each quantity's figures.
    run = journalCommand(args({id, "--from", "#100", "--to", "#101"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("Session " + id + ": ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("V (voltage)\n  readings    1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\u03A9 (resistance)\n  readings    1\n"), std::string::npos);
    EXPECT_NE(run.out.find("std dev     -"), std::string::npos) << "one reading has no spread";
}

TEST_F(JournalStats, ReadingsOfTheVirtualMeterAreSaidToBeSimulated)
{
    SessionInfo info = testing::SessionMaker::defaultInfo();
    info.simulated = true;
    testing::SessionMaker maker(journal, kStart, info);
    for (int i = 0; i < 10; ++i)
        maker.add(kStart + 500 * (i + 1), testing::voltsFrame(0.1 * i));
    maker.end(kStart + 6000);
    const std::string id = std::to_string(maker.id());
    CommandRun run = journalCommand(args({id, "--json"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(jsonOf(run.out).value("simulated").toBool());
    run = journalCommand(args({id}));
    EXPECT_NE(run.out.find("SIMULATED READINGS from the virtual meter"), std::string::npos);
    // The plot names its lane so.
    const std::filesystem::path svg = m_folder / "simulated.svg";
    run = journalCommand({"plot", id, "--svg", svg.string(), "--journal", journalPath().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string drawn = testing::readFile(svg);
    EXPECT_NE(drawn.find("(SIMULATED)"), std::string::npos);
}

TEST_F(JournalStats, FailuresSaySo)
{
    testing::SessionMaker maker(journal, kStart);
    maker.add(kStart + 500, testing::voltsFrame(1));
    maker.end(kStart + 1000);
    const std::string id = std::to_string(maker.id());
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *says;
    };
    const Case cases[] = {
        {{"77"}, 1, "no session 77"},
        {{id, "--from", "#5"}, 1, "no reading"},
        {{id, "--from", "2020-01-01T00:00Z", "--to", "2020-01-02T00:00Z"}, 1, "no reading"},
        {{id, "--to", "tomorrow"}, 2, "not a time"},
        {{"--json"}, 2, "needs a session"},
        {{id, "--quantity", "V"}, 2, "unexpected argument"},
    };
    for (const Case &c : cases) {
        const CommandRun run = journalCommand(args(c.args));
        EXPECT_EQ(run.status, c.status) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    const CommandRun missing =
        journalCommand({"stats", "1", "--journal", (m_folder / "none.db").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no journal at"), std::string::npos);
}

} // namespace
} // namespace ampertrace
