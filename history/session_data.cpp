#include "history/session_data.h"

#include "decoder/unit_scale.h"
#include "log/log_writers.h"

#include <algorithm>

namespace ampertrace
{

const Series *SessionData::find(std::string_view quantity) const
{
    for (const Series &s : m_series)
        if (s.quantity() == quantity)
            return &s;
    return nullptr;
}

std::size_t SessionData::mainSeries() const
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < m_series.size(); ++i)
        if (m_series[i].size() > m_series[best].size())
            best = i;
    return best;
}

void SessionData::setEvents(std::vector<JournalEvent> events)
{
    m_events = std::move(events);
    std::stable_sort(m_events.begin(), m_events.end(),
                     [](const JournalEvent &a, const JournalEvent &b) { return a.atMs < b.atMs; });
    m_shownEvents = sessionEvents(m_events);
    m_portGaps.clear();
    bool lost = false;
    std::int64_t lostAt = 0;
    for (const JournalEvent &e : m_events) {
        if (e.kind == kPortLostEvent && !lost) {
            lost = true;
            lostAt = e.atMs;
        } else if (e.kind == kPortBackEvent && lost) {
            m_portGaps.push_back({lostAt, e.atMs, TimeGap::Kind::PortLost, false});
            lost = false;
        }
    }
    if (lost)
        m_portGaps.push_back({lostAt, lostAt, TimeGap::Kind::PortLost, true});
}

std::vector<TimeGap> SessionData::gaps() const
{
    std::vector<TimeGap> all = m_portGaps;
    for (TimeGap &g : all)
        if (g.open)
            g.toMs = std::max(g.fromMs, m_lastMs);
    all.insert(all.end(), m_silences.begin(), m_silences.end());
    std::sort(all.begin(), all.end(),
              [](const TimeGap &a, const TimeGap &b) { return a.fromMs < b.fromMs; });
    return all;
}

bool SessionData::portLostBetween(std::int64_t fromMs, std::int64_t toMs) const
{
    // A port lost at or after the earlier reading and before the later one.
    for (const TimeGap &g : m_portGaps)
        if (g.fromMs >= fromMs && g.fromMs <= toMs)
            return true;
    return false;
}

std::size_t SessionData::seriesOf(std::string_view unit)
{
    if (m_haveUnit && unit == m_lastUnit)
        return m_lastUnitSeries;
    const UnitScale scale = unitScale(unit);
    std::size_t index = m_series.size();
    for (std::size_t i = 0; i < m_series.size(); ++i)
        if (m_series[i].quantity() == scale.quantity)
            index = i;
    if (index == m_series.size()) {
        m_series.emplace_back(std::string(scale.quantity));
        // Most sessions measure one quantity: room for all of them at once.
        if (index == 0 && m_expected > 0)
            m_series.back().reserve(m_expected);
    }
    m_lastUnit.assign(unit);
    m_lastUnitSeries = index;
    m_lastUnitExponent = scale.exponent;
    m_haveUnit = true;
    return index;
}

void SessionData::append(const SessionRow &row)
{
    const std::size_t index = seriesOf(row.unit);
    const std::string &quantity = m_series[index].quantity();
    const double base = valueInBaseUnit(row.value, UnitScale{quantity, m_lastUnitExponent});
    std::uint8_t flags = 0;
    // An overload keeps its number's sign: -OL lies beyond the low end.
    if (const Overload overload = overloadOf(isOverloadText(row.data), row.value);
        overload != Overload::None)
        flags = overload == Overload::Negative ? kReadingOverload | kReadingBelowRange
                                               : kReadingOverload;
    if (m_previous) {
        const std::int64_t pause = row.utcMs - m_previous->utcMs;
        const bool lost = portLostBetween(m_previous->utcMs, row.utcMs);
        if (pause > kSilenceMs && !lost)
            m_silences.push_back({m_previous->utcMs, row.utcMs, TimeGap::Kind::Silence, false});
        // Another quantity in between, a silence, the port lost, or a clock
        // set back: the line starts again.
        if (m_previous->series != index || pause > kSilenceMs || pause < 0 || lost)
            flags |= kReadingBreak;
    } else {
        m_first = Previous{row.utcMs, index};
        m_firstMs = row.utcMs;
    }
    m_series[index].append(row.utcMs, base, row.number, flags);
    if (!(flags & kReadingOverload)) {
        // The digits after the point as shown, in the base unit: 153.47 mV
        // is 0.15347 V, five.
        const std::size_t point = row.data.find('.');
        int shown = 0;
        for (std::size_t i = point == std::string_view::npos ? row.data.size() : point + 1;
             i < row.data.size() && row.data[i] >= '0' && row.data[i] <= '9'; ++i)
            ++shown;
        m_series[index].noteDecimals(shown - m_lastUnitExponent);
    }
    m_previous = Previous{row.utcMs, index};
    ++m_count;
    m_lastNumber = row.number;
    m_lastMs = row.utcMs;
}

void SessionData::appendPart(SessionData &&later)
{
    if (!later.m_first)
        return;
    if (!m_previous) {
        *this = std::move(later);
        return;
    }
    // The first reading of the later part was read without the one before it.
    const std::int64_t pause = later.m_first->utcMs - m_previous->utcMs;
    const bool lost = portLostBetween(m_previous->utcMs, later.m_first->utcMs);
    if (pause > kSilenceMs && !lost)
        m_silences.push_back(
            {m_previous->utcMs, later.m_first->utcMs, TimeGap::Kind::Silence, false});
    const bool sameQuantity =
        m_series[m_previous->series].quantity() == later.m_series[later.m_first->series].quantity();
    const bool joined = sameQuantity && pause >= 0 && pause <= kSilenceMs && !lost;
    // The later part's series, in an order of their own, put onto ours.
    std::optional<Previous> newest = m_previous;
    for (std::size_t i = 0; i < later.m_series.size(); ++i) {
        Series &part = later.m_series[i];
        std::size_t target = m_series.size();
        for (std::size_t j = 0; j < m_series.size(); ++j)
            if (m_series[j].quantity() == part.quantity())
                target = j;
        if (target == m_series.size())
            m_series.emplace_back(part.quantity());
        const std::size_t offset = m_series[target].size();
        m_series[target].appendSeries(part);
        if (i == later.m_first->series && joined)
            m_series[target].join(offset);
        if (later.m_previous && i == later.m_previous->series)
            newest = Previous{later.m_previous->utcMs, target};
    }
    m_previous = newest;
    m_silences.insert(m_silences.end(), later.m_silences.begin(), later.m_silences.end());
    m_count += later.m_count;
    m_lastNumber = later.m_lastNumber;
    m_lastMs = later.m_lastMs;
    m_haveUnit = false;
}

void SessionData::updateLevels()
{
    for (Series &s : m_series)
        s.updateLevels();
}

void SessionData::shrinkToFit()
{
    for (Series &s : m_series)
        s.shrinkToFit();
}

std::size_t SessionData::memoryBytes() const
{
    std::size_t bytes = 0;
    for (const Series &s : m_series)
        bytes += s.memoryBytes();
    return bytes;
}

} // namespace ampertrace
