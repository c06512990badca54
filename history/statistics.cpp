#include "history/statistics.h"

#include "decoder/value_units.h"
#include "history/local_time.h"
#include "log/iso_time.h"
#include "log/log_writers.h"

#include <cmath>

namespace ampertrace
{

namespace
{

constexpr double kMsPerHour = 3600000.0;

std::optional<std::size_t> firstWithValue(const Series &s, std::size_t first, std::size_t last)
{
    for (std::size_t i = first; i < last; ++i)
        if (!s.isOverload(i))
            return i;
    return std::nullopt;
}

std::optional<std::size_t> lastWithValue(const Series &s, std::size_t first, std::size_t last)
{
    for (std::size_t i = last; i > first; --i)
        if (!s.isOverload(i - 1))
            return i - 1;
    return std::nullopt;
}

ReadingAt readingAt(const Series &s, std::size_t i)
{
    return {s.value(i), s.number(i), s.time(i)};
}

std::string jsonNumber(double value)
{
    if (!std::isfinite(value))
        return "null";
    return csvNumber(value);
}

std::string jsonText(const std::string &text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string jsonReading(const std::optional<ReadingAt> &r)
{
    if (!r)
        return "null";
    return "{\"value\":" + jsonNumber(r->value) + ",\"number\":" + std::to_string(r->number) +
           ",\"time\":" + jsonText(isoLocalTime(r->utcMs)) + "}";
}

} // namespace

std::optional<double> SpanStatistics::peakToPeak() const
{
    if (!min || !max)
        return std::nullopt;
    return max->value - min->value;
}

SpanStatistics statisticsOf(const Series &series, std::size_t first, std::size_t last)
{
    SpanStatistics s;
    s.quantity = series.quantity();
    last = std::min(last, series.size());
    if (first >= last)
        return s;
    const SpanSummary summary = series.summarize(first, last);
    s.count = summary.count;
    s.overloads = summary.overloads;
    if (summary.count > 0) {
        s.mean = summary.mean;
        s.min = readingAt(series, summary.minAt);
        s.max = readingAt(series, summary.maxAt);
        s.firstMs = series.time(*firstWithValue(series, first, last));
        s.lastMs = series.time(*lastWithValue(series, first, last));
    }
    if (summary.count > 1)
        s.stddev = std::sqrt(std::max(0.0, summary.m2 / static_cast<double>(summary.count - 1)));
    if (isCurrent(series.quantity())) {
        // The pair into the span's first reading lies partly outside it.
        const double ampereMs = summary.charge - trapezoidBefore(series.raw(), first);
        s.chargeAh = ampereMs / kMsPerHour;
    }
    return s;
}

SpanStatistics statisticsBetween(const Series &series, std::int64_t fromMs, std::int64_t toMs)
{
    return statisticsOf(series, series.firstAtOrAfter(fromMs), series.firstAfter(toMs));
}

std::string quantityName(std::string_view quantity)
{
    if (quantity == "V")
        return "voltage";
    if (quantity == "A")
        return "current";
    if (quantity == "\u03A9")
        return "resistance";
    if (quantity == "Hz")
        return "frequency";
    if (quantity == "F")
        return "capacitance";
    if (quantity == "\u00B0C")
        return "temperature";
    if (quantity == "%")
        return "duty cycle";
    if (quantity == "W")
        return "power";
    return std::string(quantity);
}

std::string chargeText(double ampereHours)
{
    if (std::fabs(ampereHours) < 1)
        return fixedText(ampereHours * 1000, 3) + " mAh";
    return fixedText(ampereHours, 4) + " Ah";
}

std::string statisticsText(const SpanStatistics &s)
{
    const auto value = [&](double v) { return valueWithUnit(v, s.quantity); };
    const auto reading = [&](const ReadingAt &r) {
        return value(r.value) + " at " + localDateTimeText(r.utcMs, ClockPrecision::Milliseconds) +
               " (#" + std::to_string(r.number) + ")";
    };
    std::string text = s.quantity + " (" + quantityName(s.quantity) + ")\n";
    const auto line = [&](const char *name, const std::string &figure) {
        text += "  ";
        text += name;
        text.append(12 - std::string_view(name).size(), ' ');
        text += figure + "\n";
    };
    line("readings", std::to_string(s.count));
    line("overloads", std::to_string(s.overloads) + (s.overloads ? " (left out)" : ""));
    line("mean", s.mean ? value(*s.mean) : "-");
    line("std dev", s.stddev ? value(*s.stddev) : "-");
    line("min", s.min ? reading(*s.min) : "-");
    line("max", s.max ? reading(*s.max) : "-");
    line("peak-peak", s.peakToPeak() ? value(*s.peakToPeak()) : "-");
    line("first", s.firstMs ? localDateTimeText(*s.firstMs, ClockPrecision::Milliseconds) : "-");
    line("last", s.lastMs ? localDateTimeText(*s.lastMs, ClockPrecision::Milliseconds) : "-");
    line("duration", durationText(s.durationMs()));
    if (s.chargeAh)
        line("charge", chargeText(*s.chargeAh));
    return text;
}

std::string statisticsJson(const SpanStatistics &s)
{
    const auto optional = [](const std::optional<double> &v) {
        return v ? jsonNumber(*v) : std::string("null");
    };
    const auto time = [](const std::optional<std::int64_t> &ms) {
        return ms ? jsonText(isoLocalTime(*ms)) : std::string("null");
    };
    std::string json = "{\"quantity\":" + jsonText(quantityName(s.quantity)) +
                       ",\"unit\":" + jsonText(s.quantity) +
                       ",\"count\":" + std::to_string(s.count) +
                       ",\"overloads\":" + std::to_string(s.overloads) +
                       ",\"mean\":" + optional(s.mean) + ",\"stddev\":" + optional(s.stddev) +
                       ",\"min\":" + jsonReading(s.min) + ",\"max\":" + jsonReading(s.max) +
                       ",\"first\":" + time(s.firstMs) + ",\"last\":" + time(s.lastMs) +
                       ",\"duration_s\":" + jsonNumber(static_cast<double>(s.durationMs()) / 1000);
    if (s.chargeAh)
        json += ",\"charge_ah\":" + jsonNumber(*s.chargeAh);
    return json + "}";
}

} // namespace ampertrace
