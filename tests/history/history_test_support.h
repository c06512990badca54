// For the history's suites: a time zone of the test's own, series made from
// meter frames as the journal gives them back, and a generated session
// written into a real journal file.
#pragma once

#include "decoder/unit_scale.h"
#include "history/session_data.h"
#include "history/session_loader.h"
#include "log/log_writers.h"
#include "tests/support/journal_damage.h"
#include "tests/support/made_sessions.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace ampertrace::testing
{

// Sets TZ for as long as it lives.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char *zone)
    {
        if (const char *old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    std::optional<std::string> m_old;
};

// A reading of a session as the journal hands it over, from its frame.
struct FrameRow {
    std::int64_t utcMs = 0;
    MeterFrame frame{};
};

// Appends the reading of `frame` to a session as the loader appends what the
// journal gives back, numbered after the session's last; levels not built.
inline void appendFrame(SessionData &data, std::int64_t utcMs, const MeterFrame &frame)
{
    const Reading reading = decodeFrame(frame);
    const std::string unit(reading.unitText.value_or("UNIT"));
    data.append(SessionRow{data.lastNumber() + 1, utcMs, reading.value, unit, reading.valueText});
}

// The readings of `rows` appended to a session as the loader appends them
// (numbered from 1), with `events`, levels built.
inline SessionData sessionOfFrames(const std::vector<FrameRow> &rows,
                                   std::vector<JournalEvent> events = {})
{
    SessionData data;
    data.setEvents(std::move(events));
    for (const FrameRow &r : rows)
        appendFrame(data, r.utcMs, r.frame);
    data.updateLevels();
    return data;
}

// A voltage frame of about `volts` in the 2.2000 V range (or the 220.00 mV
// range when `millivoltRange`).
inline MeterFrame voltsFrame(double volts, bool millivoltRange = false)
{
    const bool negative = volts < 0;
    const double magnitude = std::fabs(volts);
    const int display = millivoltRange ? static_cast<int>(std::lround(magnitude * 1e5))
                                       : static_cast<int>(std::lround(magnitude * 1e4));
    return meterFrame(FunctionCode::Voltage, millivoltRange ? 4 : 0, display, negative);
}

// A night of readings every 500 ms from `startMs`: a slow wave with noise,
// a stretch in the millivolt range, overloads, the port lost and back after
// ten minutes, a silence of five minutes, and one reading far above the rest at
// index `spikeAt`.
struct GeneratedSession {
    std::vector<FrameRow> rows;
    std::vector<JournalEvent> events;
    std::size_t spikeAt = 0;
    double spikeVolts = 2.1;
};

inline GeneratedSession generateSession(std::size_t count, std::int64_t startMs,
                                        std::size_t spikeAt, unsigned seed = 7)
{
    GeneratedSession g;
    g.spikeAt = spikeAt;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-40, 40);
    std::uniform_int_distribution<int> jitter(-15, 15);
    std::int64_t t = startMs;
    const std::size_t millivoltsFrom = count * 2 / 5;
    const std::size_t millivoltsTo = count / 2;
    const std::size_t lostAt = count * 3 / 10;
    const std::size_t silenceAt = count * 7 / 10;
    for (std::size_t i = 0; i < count; ++i) {
        t += 500 + jitter(random);
        if (i == lostAt) {
            g.events.push_back({t + 200, {}, kPortLostEvent, "gone"});
            t += 600000;
            g.events.push_back({t - 300, {}, kPortBackEvent, {}});
        }
        if (i == silenceAt)
            t += 300000;
        MeterFrame frame;
        if (i == spikeAt) {
            frame = voltsFrame(g.spikeVolts);
        } else if (i % 997 == 500) {
            frame = overloadedFrame(FunctionCode::Voltage, 0);
        } else {
            const double wave = 0.6 + 0.35 * std::sin(static_cast<double>(i) * 6.283 / 9000.0) +
                                noise(random) * 1e-4;
            const bool mv = i >= millivoltsFrom && i < millivoltsTo;
            frame = mv ? voltsFrame(wave * 0.2, true) : voltsFrame(wave);
        }
        g.rows.push_back({t, frame});
    }
    return g;
}

// Writes a generated session into a journal through the journal's own calls.
inline std::int64_t writeGenerated(Journal &journal, const GeneratedSession &g, bool end = true)
{
    SessionMaker maker(journal, g.rows.front().utcMs - 1000);
    std::size_t event = 0;
    for (const FrameRow &r : g.rows) {
        while (event < g.events.size() && g.events[event].atMs <= r.utcMs) {
            maker.event(g.events[event].atMs, g.events[event].kind, g.events[event].detail);
            ++event;
        }
        maker.add(r.utcMs, r.frame);
    }
    if (end)
        maker.end(g.rows.back().utcMs + 1000);
    EXPECT_TRUE(maker.ok());
    return maker.id();
}

// A copy of the journal at `from` with stretches of its readings overwritten
// in place, as a failing disk leaves one: about 50 leaf pages of the records
// around the middle of the file, and one more at a fifth of it.
inline std::filesystem::path damagedCopy(const std::filesystem::path &from,
                                         const std::filesystem::path &to)
{
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    for (int step = 0; step <= 50; ++step)
        EXPECT_NE(damageLeafPage(to, "records", 0.45 + 0.002 * step), 0);
    EXPECT_NE(damageLeafPage(to, "records", 0.2), 0);
    return to;
}

// A folder of the test's own with a journal path in it.
class HistoryFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = makeTempFolder("ampertrace-history");
        ASSERT_FALSE(m_folder.empty());
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    std::filesystem::path journalPath() const { return m_folder / "journal.db"; }

    std::filesystem::path m_folder;
};

} // namespace ampertrace::testing
