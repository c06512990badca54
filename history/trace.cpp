#include "history/trace.h"

#include <algorithm>
#include <cmath>

namespace ampertrace
{

namespace
{

// floor(a / b) for b > 0 and any sign of a.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && (a < 0))
        --q;
    return q;
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b)
{
    return -floorDiv(-a, b);
}

} // namespace

std::int64_t columnOf(std::int64_t utcMs, std::int64_t fromMs, std::int64_t toMs, int widthPx)
{
    const std::int64_t span = std::max<std::int64_t>(1, toMs - fromMs);
    if (utcMs == toMs)
        return widthPx - 1;
    return floorDiv((utcMs - fromMs) * widthPx, span);
}

std::int64_t columnStart(std::int64_t column, std::int64_t fromMs, std::int64_t toMs, int widthPx)
{
    const std::int64_t span = std::max<std::int64_t>(1, toMs - fromMs);
    return fromMs + ceilDiv(column * span, std::max(1, widthPx));
}

double timeToX(std::int64_t utcMs, std::int64_t fromMs, std::int64_t toMs, double widthPx)
{
    const auto span = static_cast<double>(std::max<std::int64_t>(1, toMs - fromMs));
    return static_cast<double>(utcMs - fromMs) * widthPx / span;
}

std::int64_t xToTime(double x, std::int64_t fromMs, std::int64_t toMs, double widthPx)
{
    const auto span = static_cast<double>(toMs - fromMs);
    return fromMs + std::llround(x / std::max(1.0, widthPx) * span);
}

Trace traceOf(const Series &series, std::int64_t fromMs, std::int64_t toMs, int widthPx)
{
    Trace trace;
    if (widthPx <= 0 || toMs <= fromMs || series.empty())
        return trace;
    trace.first = series.firstAtOrAfter(fromMs);
    trace.last = series.firstAfter(toMs);
    trace.inView = series.summarize(trace.first, trace.last);
    const std::size_t inView = trace.last - trace.first;
    trace.envelope = inView >= static_cast<std::size_t>(widthPx);

    if (!trace.envelope) {
        // The readings themselves, with the one just beyond each edge so
        // that a line runs out of the view where the readings go on.
        const std::size_t from = trace.first > 0 ? trace.first - 1 : 0;
        const std::size_t to = std::min(series.size(), trace.last + 1);
        const auto width = static_cast<double>(widthPx);
        for (const Series::Run &run : series.runsBetween(from, to)) {
            TraceRun drawn;
            std::vector<TracePoint> line;
            for (std::size_t i = run.first; i < run.last; ++i) {
                if (series.isOverload(i)) {
                    if (i >= trace.first && i < trace.last) {
                        std::vector<int> &columns = series.isOverloadBelow(i)
                                                        ? trace.overloadBelowColumns
                                                        : trace.overloadColumns;
                        columns.push_back(
                            static_cast<int>(columnOf(series.time(i), fromMs, toMs, widthPx)));
                    }
                    if (!line.empty())
                        drawn.lines.push_back(std::move(line));
                    line.clear();
                    continue;
                }
                line.push_back({timeToX(series.time(i), fromMs, toMs, width), series.value(i), i});
            }
            if (!line.empty())
                drawn.lines.push_back(std::move(line));
            if (!drawn.lines.empty())
                trace.runs.push_back(std::move(drawn));
        }
        return trace;
    }

    // Envelope: per run, per pixel column, the figures of its readings.
    for (const Series::Run &run : series.runsBetween(trace.first, trace.last)) {
        TraceRun drawn;
        std::int64_t column =
            std::max<std::int64_t>(0, columnOf(series.time(run.first), fromMs, toMs, widthPx));
        std::size_t at = run.first;
        while (at < run.last && column < widthPx) {
            const std::int64_t nextStart = columnStart(column + 1, fromMs, toMs, widthPx);
            // The readings of this column: from `at` to the first at or after the next column.
            std::size_t end = column + 1 >= widthPx ? run.last : series.firstAtOrAfter(nextStart);
            end = std::clamp(end, at, run.last);
            if (end > at) {
                const SpanSummary s = series.summarize(at, end);
                if (s.count > 0)
                    drawn.columns.push_back(
                        {static_cast<int>(column), s.min, s.max, s.minAt, s.maxAt});
                const auto mark = [&](std::vector<int> &columns) {
                    if (columns.empty() || columns.back() != column)
                        columns.push_back(static_cast<int>(column));
                };
                if (s.overloads > s.overloadsBelow)
                    mark(trace.overloadColumns);
                if (s.overloadsBelow > 0)
                    mark(trace.overloadBelowColumns);
                at = end;
            }
            if (at < run.last)
                column = std::max(column + 1, columnOf(series.time(at), fromMs, toMs, widthPx));
        }
        if (!drawn.columns.empty())
            trace.runs.push_back(std::move(drawn));
    }
    return trace;
}

} // namespace ampertrace
