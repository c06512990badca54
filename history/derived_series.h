// A lane computed from two others: the first lane's readings times (or
// divided by) the second's, taken at the first's times. The second is
// interpolated linearly between its two readings around each such time,
// only where both lie less than 2 s from it, are joined and have a value;
// elsewhere there is no derived reading. An overload on either side makes an
// overload. Power W = V x A, resistance Ω = V / A.
#pragma once

#include "history/series.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ampertrace
{

enum class DerivedOperation { Multiply, Divide };

// Readings of the second lane further than this from a time are not used.
inline constexpr std::int64_t kDerivedReachMs = 2000;

// The quantity of a product or quotient: "W" for V x A, "Ω" for V / A, "A"
// for V / Ω, "V" for A x Ω; a unit times itself its square ("A²"); else the
// two units joined ("V·Hz", "V/Hz").
std::string derivedQuantity(DerivedOperation op, std::string_view first, std::string_view second);
// "V × A", "V / A"
std::string derivedName(DerivedOperation op, std::string_view first, std::string_view second);

// `value` rounded to `decimals` digits after the point (a negative number
// rounds to tens, hundreds, ...): a derived value carries no more digits
// than the finer of its two lanes.
double roundedToDecimals(double value, int decimals);

class DerivedSeries
{
public:
    // `first` and `second` outlive this series and only grow.
    DerivedSeries(DerivedOperation op, const Series &first, const Series &second);

    // Takes in the readings the two have gained, and the finer of their
    // resolutions as the derived series' decimals. `secondComplete`: the
    // second gets no more readings (its session ended), so a reading of the
    // first after the second's last one is settled now rather than later.
    void update(bool secondComplete);

    const Series &series() const { return m_series; }
    const Series &first() const { return m_first; }
    const Series &second() const { return m_second; }
    DerivedOperation operation() const { return m_op; }

private:
    DerivedOperation m_op;
    const Series &m_first;
    const Series &m_second;
    Series m_series;
    std::size_t m_next = 0;     // the first reading of `first` not settled yet
    std::size_t m_secondAt = 0; // the first reading of `second` at or after the last time seen
    std::size_t m_lastTaken = SpanSummary::kNone; // index in `first` of the last derived reading
    std::size_t m_lastAfter = 0; // the second's reading after it (breaks are looked for up to here)
};

} // namespace ampertrace
