// Sessions read back from a real journal file: one series per quantity in
// its base unit across range changes, gaps from the journal's events and
// from silence, a live session growing, halves read at once, and failures.
#include "history/session_listing.h"
#include "history/session_loader.h"
#include "history/value_axis.h"
#include "journal/session_lock.h"
#include "tests/history/history_test_support.h"
#include "tests/support/journal_snapshot.h"

#include <gtest/gtest.h>

#include <set>

namespace ampertrace
{
namespace
{

using testing::HistoryFolder;
using testing::SessionMaker;
using testing::voltsFrame;

constexpr std::int64_t kStart = 1774900000000;

void expectSameSeries(const Series &a, const Series &b)
{
    ASSERT_EQ(a.quantity(), b.quantity());
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a.time(i), b.time(i)) << i;
        ASSERT_EQ(a.value(i), b.value(i)) << i;
        ASSERT_EQ(a.number(i), b.number(i)) << i;
        ASSERT_EQ(a.isOverload(i), b.isOverload(i)) << i;
        ASSERT_EQ(a.breaksBefore(i), b.breaksBefore(i)) << i;
    }
    const SpanSummary sa = a.summarize(0, a.size());
    const SpanSummary sb = b.summarize(0, b.size());
    EXPECT_EQ(sa.count, sb.count);
    EXPECT_EQ(sa.maxAt, sb.maxAt);
    EXPECT_DOUBLE_EQ(sa.charge, sb.charge);
}

TEST(ValueUnits, OnePrefixForTheValuesInView)
{
    struct Case {
        double largest;
        const char *quantity;
        const char *prefix;
    };
    const Case cases[] = {
        {1.5, "V", ""},   {0.15, "V", "m"},     {0.02, "V", "m"},        {999.9, "V", ""},
        {1000, "V", "k"}, {4.7e-7, "F", "n"},   {2.2e-6, "F", "\u00B5"}, {22e6, "\u03A9", "M"},
        {0, "V", ""},     {0.5, "\u00B0C", ""}, {55, "%", ""},           {-0.003, "A", "m"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(choosePrefix(c.largest, c.quantity).text, c.prefix)
            << c.largest << " " << c.quantity;
    // 150 mV and 1.5 V on one axis: volts, 0.15 and 1.5.
    const ValueAxis axis = valueAxis({0.15, 1.5}, "V", 400);
    EXPECT_EQ(axis.unit, "V");
    ASSERT_FALSE(axis.ticks.empty());
    EXPECT_EQ(axis.ticks.front().label, "0.2");
    EXPECT_EQ(axis.ticks.back().label, "1.5");
    // Millivolts alone: in millivolts.
    const ValueAxis small = valueAxis({0.1498, 0.1503}, "V", 300);
    EXPECT_EQ(small.unit, "mV");
    EXPECT_EQ(small.ticks.front().label, "149.80");
    EXPECT_EQ(valueWithUnit(0.15, "V"), "150.00 mV");
    EXPECT_EQ(valueWithUnit(1.2345, "V"), "1.2345 V");
    EXPECT_EQ(valueWithUnit(-22000, "\u03A9"), "-22.000 k\u03A9");
}

class SessionRead : public HistoryFolder
{
protected:
    void SetUp() override
    {
        HistoryFolder::SetUp();
        ASSERT_TRUE(journal.open(journalPath()));
    }
    Journal journal;
};

TEST_F(SessionRead, ARangeChangeStaysOneQuantityInItsBaseUnit)
{
    SessionMaker maker(journal, kStart);
    maker.add(kStart + 500, voltsFrame(1.5));         // 1.5000 V
    maker.add(kStart + 1000, voltsFrame(0.15, true)); // 150.00 mV
    maker.add(kStart + 1500, voltsFrame(0.1499, true));
    maker.add(kStart + 2000, testing::meterFrame(FunctionCode::Resistance, 1, 12345)); // 1.2345 kΩ
    maker.add(kStart + 2500, testing::meterFrame(FunctionCode::Resistance, 0, 10000)); // 100.00 Ω
    maker.add(kStart + 3000, voltsFrame(1.1));
    maker.end(kStart + 4000);
    ASSERT_TRUE(maker.ok());

    const SessionLoad load = loadSession(journalPath(), maker.id());
    ASSERT_TRUE(load) << load.text;
    const SessionData &data = *load.data;
    ASSERT_EQ(data.series().size(), 2u);
    const Series *volts = data.find("V");
    const Series *ohms = data.find("\u03A9");
    ASSERT_TRUE(volts && ohms);
    EXPECT_EQ(volts->size(), 4u);
    EXPECT_EQ(ohms->size(), 2u);
    EXPECT_EQ(&data.series()[data.mainSeries()], volts);
    EXPECT_EQ(volts->value(0), 1.5);
    EXPECT_EQ(volts->value(1), 0.15);
    EXPECT_EQ(volts->value(2), 0.1499);
    EXPECT_EQ(ohms->value(0), 1234.5);
    EXPECT_EQ(ohms->value(1), 100.0);
    EXPECT_EQ(ohms->number(1), 5);
    // The line starts again after the ohms: volts 3 and 4 are not joined.
    EXPECT_FALSE(volts->breaksBefore(1));
    EXPECT_TRUE(volts->breaksBefore(3));
    EXPECT_EQ(data.summary.readings, 6);
    EXPECT_EQ(data.gaps().size(), 0u);
}

TEST_F(SessionRead, GapsComeFromTheJournalsEventsAndFromSilence)
{
    SessionMaker maker(journal, kStart);
    std::int64_t t = kStart;
    for (int i = 0; i < 10; ++i)
        maker.add(t += 500, voltsFrame(0.5));
    maker.event(t + 100, kPortLostEvent, "unplugged");
    maker.event(t + 3000, kPortBackEvent);
    t += 3500; // back within a few seconds: no silence, but the port was lost
    for (int i = 0; i < 10; ++i)
        maker.add(t += 500, voltsFrame(0.5));
    const std::int64_t silentFrom = t;
    t += 10001; // just over ten seconds without a reading
    for (int i = 0; i < 5; ++i)
        maker.add(t += 500, voltsFrame(0.5));
    t += 10000; // exactly ten seconds is still one line
    maker.add(t, voltsFrame(0.5));
    maker.event(t + 200, kPortLostEvent, "unplugged"); // not back: open to the end
    maker.end(t + 1000);
    ASSERT_TRUE(maker.ok());

    const SessionLoad load = loadSession(journalPath(), maker.id());
    ASSERT_TRUE(load) << load.text;
    const std::vector<TimeGap> gaps = load.data->gaps();
    ASSERT_EQ(gaps.size(), 3u);
    EXPECT_EQ(gaps[0], (TimeGap{kStart + 5100, kStart + 8000, TimeGap::Kind::PortLost, false}));
    EXPECT_EQ(gaps[1], (TimeGap{silentFrom, silentFrom + 10501, TimeGap::Kind::Silence, false}));
    EXPECT_EQ(gaps[2].kind, TimeGap::Kind::PortLost);
    EXPECT_TRUE(gaps[2].open);
    const Series &s = load.data->series().front();
    std::vector<std::size_t> breaks;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s.breaksBefore(i))
            breaks.push_back(i);
    EXPECT_EQ(breaks, (std::vector<std::size_t>{0, 10, 20}));
}

TEST_F(SessionRead, HalvesReadAtOnceEqualOneReading)
{
    const testing::GeneratedSession g = testing::generateSession(20000, kStart, 12345);
    const std::int64_t id = testing::writeGenerated(journal, g);
    const SessionLoad whole = loadSession(journalPath(), id, nullptr, 1000000);
    ASSERT_TRUE(whole) << whole.text;
    for (const std::int64_t splitAt : {1, 2, 20000}) {
        LoadProgress progress;
        const SessionLoad halves = loadSession(journalPath(), id, &progress, splitAt);
        ASSERT_TRUE(halves) << halves.text;
        EXPECT_EQ(progress.read.load(), 20000);
        EXPECT_EQ(progress.expected.load(), 20000);
        ASSERT_EQ(halves.data->series().size(), whole.data->series().size());
        for (std::size_t i = 0; i < whole.data->series().size(); ++i)
            expectSameSeries(halves.data->series()[i], whole.data->series()[i]);
        EXPECT_EQ(halves.data->gaps(), whole.data->gaps());
    }
}

TEST_F(SessionRead, SplitAtAQuantityChangeAndAtASilence)
{
    // The split falls on each reading in turn: joins and breaks come out the same.
    SessionMaker maker(journal, kStart);
    std::int64_t t = kStart;
    const MeterFrame ohm = testing::meterFrame(FunctionCode::Resistance, 1, 12345);
    const std::vector<std::pair<std::int64_t, MeterFrame>> plan = {{500, voltsFrame(1)},
                                                                   {500, voltsFrame(1.1)},
                                                                   {500, ohm},
                                                                   {500, voltsFrame(1.2)},
                                                                   {20000, voltsFrame(1.3)},
                                                                   {500, voltsFrame(1.4)},
                                                                   {500, ohm},
                                                                   {11000, ohm},
                                                                   {500, voltsFrame(0.2, true)},
                                                                   {500, voltsFrame(0.3, true)}};
    for (const auto &[pause, frame] : plan)
        maker.add(t += pause, frame);
    maker.end(t + 1000);
    const SessionLoad whole = loadSession(journalPath(), maker.id(), nullptr, 1000);
    ASSERT_TRUE(whole);
    for (std::int64_t split = 2; split <= 10; ++split) {
        SCOPED_TRACE(split);
        SessionData first;
        SessionData second;
        SessionReader reader;
        ASSERT_TRUE(reader.open(journalPath()));
        ASSERT_TRUE(reader.rowsBetween(maker.id(), 1, split - 1, [&](const SessionRow &r) {
            first.append(r);
            return true;
        }));
        ASSERT_TRUE(reader.rowsBetween(maker.id(), split, 100, [&](const SessionRow &r) {
            second.append(r);
            return true;
        }));
        first.appendPart(std::move(second));
        first.updateLevels();
        ASSERT_EQ(first.series().size(), 2u);
        expectSameSeries(first.series()[0], whole.data->series()[0]);
        expectSameSeries(first.series()[1], whole.data->series()[1]);
        EXPECT_EQ(first.gaps(), whole.data->gaps());
    }
}

TEST_F(SessionRead, ALiveSessionGrowsByTheReadingsAfterTheLastOne)
{
    SessionMaker maker(journal, kStart);
    std::int64_t t = kStart;
    for (int i = 0; i < 3000; ++i)
        maker.add(t += 500, voltsFrame(0.001 * (i % 700)));
    maker.commit();
    SessionLoad load = loadSession(journalPath(), maker.id());
    ASSERT_TRUE(load);
    SessionData &live = *load.data;
    EXPECT_EQ(live.readingCount(), 3000);

    // More readings, the port lost and back, then the refresh.
    for (int i = 0; i < 500; ++i)
        maker.add(t += 500, voltsFrame(0.7));
    maker.event(t + 100, kPortLostEvent, "gone");
    maker.event(t + 1100, kPortBackEvent);
    t += 1500;
    for (int i = 0; i < 777; ++i)
        maker.add(t += 500, voltsFrame(0.002 * (i % 300)));
    maker.commit();

    SessionReader reader;
    ASSERT_TRUE(reader.open(journalPath()));
    ASSERT_TRUE(reader.beginSnapshot());
    std::vector<JournalEvent> events;
    ASSERT_TRUE(reader.events(maker.id(), events));
    live.setEvents(events);
    ASSERT_TRUE(reader.rowsAfter(maker.id(), live.lastNumber(), [&](const SessionRow &r) {
        live.append(r);
        return true;
    }));
    reader.endSnapshot();
    live.updateLevels();

    const SessionLoad fresh = loadSession(journalPath(), maker.id());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(live.readingCount(), 4277);
    EXPECT_EQ(live.lastNumber(), 4277);
    expectSameSeries(live.series().front(), fresh.data->series().front());
    EXPECT_EQ(live.gaps(), fresh.data->gaps());
    EXPECT_EQ(live.gaps().size(), 1u);
}

TEST_F(SessionRead, FailuresSayWhatWentWrong)
{
    SessionMaker maker(journal, kStart);
    maker.add(kStart + 500, voltsFrame(1));
    maker.end(kStart + 1000);
    const SessionLoad unknown = loadSession(journalPath(), maker.id() + 1);
    EXPECT_EQ(unknown.failure, SessionLoad::Failure::NoSession);
    EXPECT_NE(unknown.text.find("no session"), std::string::npos);

    const SessionLoad missing = loadSession(m_folder / "none.db", 1);
    EXPECT_EQ(missing.failure, SessionLoad::Failure::NoJournal);

    const std::filesystem::path garbage = m_folder / "garbage.db";
    testing::writeFile(garbage, std::string(8192, 'x'));
    const SessionLoad unreadable = loadSession(garbage, 1);
    EXPECT_FALSE(unreadable);
    EXPECT_NE(unreadable.failure, SessionLoad::Failure::NoSession);
    EXPECT_FALSE(unreadable.text.empty());
}

TEST_F(SessionRead, ADamagedSessionGivesEveryReadingThatCanBeReadAndNamesTheStretchesThatCannot)
{
    const testing::GeneratedSession g = testing::generateSession(20000, kStart, 12345);
    const std::int64_t damagedId = testing::writeGenerated(journal, g);
    SessionMaker intact(journal, g.rows.back().utcMs + 60000);
    for (int i = 0; i < 200; ++i)
        intact.add(g.rows.back().utcMs + 61000 + 500 * i, voltsFrame(0.5));
    intact.end(g.rows.back().utcMs + 200000);
    ASSERT_TRUE(intact.ok());
    journal.close();
    const std::filesystem::path copy = testing::damagedCopy(journalPath(), m_folder / "copy.db");

    const auto folderBefore = testing::folderState(m_folder);
    // Read in one go and in two halves at once (the middle lies in a damaged stretch).
    std::optional<std::set<std::int32_t>> readFirst;
    std::vector<std::pair<std::int64_t, std::int64_t>> stretchesFirst;
    for (const std::int64_t splitAt : {1000000, 1000}) {
        SCOPED_TRACE(splitAt);
        const SessionLoad load = loadSession(copy, damagedId, nullptr, splitAt);
        ASSERT_TRUE(load) << load.text;
        ASSERT_GE(load.missing.size(), 2u) << "the middle and a fifth of the file";
        EXPECT_FALSE(load.eventsMissing);
        EXPECT_FALSE(load.missingReason.empty());
        std::int64_t left = 0;
        std::vector<std::pair<std::int64_t, std::int64_t>> stretches;
        for (const RecordGap &gap : load.missing) {
            ASSERT_TRUE(gap.next);
            left += *gap.next - gap.after - 1;
            stretches.emplace_back(gap.after, *gap.next);
        }
        EXPECT_GT(left, 1000) << "about 50 pages of readings";
        EXPECT_EQ(load.data->readingCount(), 20000 - left) << "every other one is read";
        std::set<std::int32_t> numbers;
        for (const Series &series : load.data->series())
            for (std::size_t i = 0; i < series.size(); ++i)
                numbers.insert(series.number(i));
        for (const RecordGap &gap : load.missing) {
            EXPECT_EQ(numbers.count(static_cast<std::int32_t>(gap.after)), 1u);
            EXPECT_EQ(numbers.count(static_cast<std::int32_t>(*gap.next)), 1u);
            EXPECT_EQ(numbers.lower_bound(static_cast<std::int32_t>(gap.after + 1)),
                      numbers.find(static_cast<std::int32_t>(*gap.next)))
                << "none read between";
        }
        if (readFirst) {
            EXPECT_EQ(numbers, *readFirst) << "the halves read what one reading does";
            EXPECT_EQ(stretches, stretchesFirst) << "and name the same stretches";
        }
        readFirst = numbers;
        stretchesFirst = stretches;
        const std::vector<std::string> texts = missingTexts(damagedId, load);
        ASSERT_EQ(texts.size(), load.missing.size());
        EXPECT_EQ(texts[1], "readings of session " + std::to_string(damagedId) + " after " +
                                std::to_string(load.missing[1].after) + " and before " +
                                std::to_string(*load.missing[1].next));
    }
    EXPECT_EQ(testing::folderState(m_folder), folderBefore)
        << "read on two connections at once, the copy is left as it was";
    const SessionLoad whole = loadSession(copy, intact.id());
    ASSERT_TRUE(whole) << whole.text;
    EXPECT_TRUE(whole.missing.empty());
    EXPECT_EQ(whole.data->readingCount(), 200);

    // The list has both: the damaged one's readings cannot be counted.
    const SessionListing listing = listSessions(copy);
    ASSERT_TRUE(listing.status) << listing.status.text;
    ASSERT_EQ(listing.sessions.size(), 2u);
    EXPECT_EQ(listing.sessions[0].summary.id, intact.id());
    EXPECT_FALSE(listing.sessions[0].damaged);
    EXPECT_EQ(listing.sessions[0].summary.readings, 200);
    EXPECT_EQ(listing.sessions[1].summary.id, damagedId);
    EXPECT_TRUE(listing.sessions[1].damaged);
    EXPECT_TRUE(listing.unreadable.empty());
}

TEST_F(SessionRead, ASessionIsRecordingWhileItsLockIsHeld)
{
    SessionMaker open(journal, kStart);
    open.add(kStart + 500, voltsFrame(1));
    open.commit();
    SessionLock lock;
    ASSERT_TRUE(lock.take(journalPath(), open.id()));
    std::optional<SessionSummary> summary;
    ASSERT_TRUE(journal.session(open.id(), summary));
    EXPECT_TRUE(isRecordingNow(journalPath(), *summary));
    lock.release(true);
    EXPECT_FALSE(isRecordingNow(journalPath(), *summary)) << "left by a program that is gone";
    open.end(kStart + 1000);
    ASSERT_TRUE(journal.session(open.id(), summary));
    ASSERT_TRUE(lock.take(journalPath(), open.id()));
    EXPECT_FALSE(isRecordingNow(journalPath(), *summary)) << "ended";
}

} // namespace
} // namespace ampertrace
