// A session as the history shows it: its summary and events (the limit
// alarms among them read back), one series per quantity, and the stretches
// where no reading came (the port lost, or a silence of more than 10 s).
// Readings are appended in number order, by the loader at first and by the
// live refresh afterwards.
#pragma once

#include "history/series.h"
#include "history/session_events.h"
#include "journal/journal.h"
#include "journal/session_reader.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace ampertrace
{

// Longest pause between two readings that is still one line.
inline constexpr std::int64_t kSilenceMs = 10000;

struct TimeGap {
    enum class Kind { PortLost, Silence };
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;
    Kind kind = Kind::Silence;
    bool open = false; // the port was lost and is not back (yet): the gap goes on to the end

    friend bool operator==(const TimeGap &, const TimeGap &) = default;
};

class SessionData
{
public:
    SessionSummary summary;

    // A deque: a series stays where it is while others are added (lanes point at it).
    const std::deque<Series> &series() const { return m_series; }
    std::deque<Series> &series() { return m_series; }
    // The series of `quantity`, or none.
    const Series *find(std::string_view quantity) const;
    // The index of the series with the most readings (the first of equals); 0 without any.
    std::size_t mainSeries() const;

    // The session's events, put in time order; the gaps follow the port
    // lost and back.
    void setEvents(std::vector<JournalEvent> events);
    const std::vector<JournalEvent> &events() const { return m_events; }
    // The same as shown, in time order: alarms whose detail cannot be read left out.
    const std::vector<SessionEvent> &shownEvents() const { return m_shownEvents; }
    std::vector<AlarmEvent> alarms() const { return alarmsOf(m_shownEvents); }
    // Gaps in time order: the port lost, and silences between readings.
    std::vector<TimeGap> gaps() const;

    // Appends one reading from the journal; numbers must grow.
    void append(const SessionRow &row);
    // Appends the readings of a later part of the same session, read apart
    // with the same events.
    void appendPart(SessionData &&later);
    // Brings every series' levels up to its readings.
    void updateLevels();
    void shrinkToFit();

    std::int64_t readingCount() const { return m_count; }
    std::int32_t lastNumber() const { return m_lastNumber; }
    std::int64_t firstMs() const { return m_firstMs; }
    std::int64_t lastMs() const { return m_lastMs; }
    // A guess of the readings to come, to reserve room for them in one go.
    void expect(std::size_t readings) { m_expected = readings; }
    std::size_t memoryBytes() const;

private:
    struct Previous {
        std::int64_t utcMs = 0;
        std::size_t series = 0;
    };
    bool portLostBetween(std::int64_t fromMs, std::int64_t toMs) const;
    std::size_t seriesOf(std::string_view unit);

    std::deque<Series> m_series;
    std::vector<JournalEvent> m_events;
    std::vector<SessionEvent> m_shownEvents;
    std::vector<TimeGap> m_portGaps;
    std::vector<TimeGap> m_silences;
    std::optional<Previous> m_previous;
    std::optional<Previous> m_first;
    std::string m_lastUnit;
    std::size_t m_lastUnitSeries = 0;
    int m_lastUnitExponent = 0;
    bool m_haveUnit = false;
    std::int64_t m_count = 0;
    std::int32_t m_lastNumber = 0;
    std::int64_t m_firstMs = 0;
    std::int64_t m_lastMs = 0;
    std::size_t m_expected = 0;
};

} // namespace ampertrace
