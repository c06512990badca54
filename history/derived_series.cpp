#include "history/derived_series.h"

#include <cmath>

namespace ampertrace
{

std::string derivedQuantity(DerivedOperation op, std::string_view first, std::string_view second)
{
    if (op == DerivedOperation::Multiply &&
        ((first == "V" && second == "A") || (first == "A" && second == "V")))
        return "W";
    if (op == DerivedOperation::Divide && first == "V" && second == "A")
        return "\u03A9";
    if (op == DerivedOperation::Divide && first == "V" && second == "\u03A9")
        return "A";
    if (op == DerivedOperation::Multiply &&
        ((first == "A" && second == "\u03A9") || (first == "\u03A9" && second == "A")))
        return "V";
    // Two lanes of one unit multiplied: its square.
    if (op == DerivedOperation::Multiply && first == second)
        return std::string(first) + "\u00B2";
    return std::string(first) + (op == DerivedOperation::Multiply ? "\u00B7" : "/") +
           std::string(second);
}

std::string derivedName(DerivedOperation op, std::string_view first, std::string_view second)
{
    return std::string(first) + (op == DerivedOperation::Multiply ? " \u00D7 " : " / ") +
           std::string(second);
}

double roundedToDecimals(double value, int decimals)
{
    const double scale = std::pow(10.0, std::abs(decimals));
    return decimals >= 0 ? std::round(value * scale) / scale : std::round(value / scale) * scale;
}

DerivedSeries::DerivedSeries(DerivedOperation op, const Series &first, const Series &second)
    : m_op(op), m_first(first), m_second(second),
      m_series(derivedQuantity(op, first.quantity(), second.quantity()))
{
}

void DerivedSeries::update(bool secondComplete)
{
    const Series &a = m_first;
    const Series &b = m_second;
    for (; m_next < a.size(); ++m_next) {
        const std::size_t i = m_next;
        const std::int64_t t = a.time(i);
        // The second's first reading at or after t.
        while (m_secondAt < b.size() && b.time(m_secondAt) < t)
            ++m_secondAt;
        const std::size_t after = m_secondAt;
        if (after == b.size() && !secondComplete &&
            (b.empty() || t - b.time(b.size() - 1) < kDerivedReachMs))
            break; // the reading after t may still come
        // The readings around t: one at t itself, or one on either side.
        std::size_t lower = after;
        std::size_t upper = after;
        if (after == b.size() || b.time(after) != t) {
            if (after == 0 || after == b.size())
                continue;
            lower = after - 1;
        }
        if (t - b.time(lower) >= kDerivedReachMs || b.time(upper) - t >= kDerivedReachMs)
            continue;
        if (upper != lower && b.breaksBefore(upper))
            continue; // a gap in the second between the two
        const bool overload = a.isOverload(i) || b.isOverload(lower) || b.isOverload(upper);
        double other = b.value(lower);
        if (upper != lower) {
            const auto share = static_cast<double>(t - b.time(lower)) /
                               static_cast<double>(b.time(upper) - b.time(lower));
            other += (b.value(upper) - b.value(lower)) * share;
        }
        double value = 0;
        bool below = false;
        if (!overload) {
            if (m_op == DerivedOperation::Divide && other == 0)
                continue;
            value = m_op == DerivedOperation::Multiply ? a.value(i) * other : a.value(i) / other;
        } else {
            // Beyond the low end where the two sides' signs differ (an
            // overload's number keeps its sign): -OL volts times a current.
            const double second = b.isOverload(lower)   ? b.value(lower)
                                  : b.isOverload(upper) ? b.value(upper)
                                                        : other;
            below = std::signbit(a.value(i)) != std::signbit(second);
        }
        // Joined to the derived reading before it only where that came from
        // the reading just before this one, joined in the first, with no break
        // in the second between them.
        bool joined =
            m_lastTaken != SpanSummary::kNone && m_lastTaken + 1 == i && !a.breaksBefore(i);
        for (std::size_t k = m_lastAfter + 1; joined && k <= upper && k < b.size(); ++k)
            joined = !b.breaksBefore(k);
        std::uint8_t flags = overload ? kReadingOverload : 0;
        if (below)
            flags |= kReadingBelowRange;
        if (!joined)
            flags |= kReadingBreak;
        m_series.append(t, value, a.number(i), flags);
        m_lastTaken = i;
        m_lastAfter = lower;
    }
    for (const Series *source : {&a, &b})
        if (source->decimals())
            m_series.noteDecimals(*source->decimals());
    m_series.updateLevels();
}

} // namespace ampertrace
