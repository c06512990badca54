#include "history/history_painter.h"

#include "history/local_time.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>

namespace ampertrace
{

namespace
{

constexpr int kFontPixels = 11;
constexpr int kLaneGap = 10;
constexpr int kRightMargin = 14;
constexpr int kTopMargin = 8;
constexpr int kTickLength = 4;
constexpr int kOverloadMark = 5; // half the width of an overload's bar
constexpr int kOverloadBar = 4;  // its height
// Marks that would cover one another stand on each other, this many high at most.
constexpr int kAlarmMarkRows = 3;

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

int toInt(double v)
{
    return static_cast<int>(std::lround(std::clamp(v, -1e7, 1e7)));
}

// The axis of a lane: the typed limits, or the readings in view with a little room.
ValueRange rangeOf(const ChartLane &lane, const Trace &trace)
{
    if (lane.limits)
        return *lane.limits;
    if (trace.inView.count > 0)
        return fitValueRange(trace.inView.min, trace.inView.max);
    return {0, 1};
}

// Where the marks of a lane's alarms in view stand.
std::vector<AlarmMarkSpot> alarmMarkSpots(const ChartScene &scene, const ChartLane &lane,
                                          const QRect &plot)
{
    std::vector<AlarmMarkSpot> spots;
    std::array<double, kAlarmMarkRows> rowRight;
    rowRight.fill(-1e9);
    for (std::size_t i = 0; i < lane.alarms.size(); ++i) {
        const std::int64_t at = lane.alarms[i].utcMs;
        if (at < scene.fromMs || at > scene.toMs)
            continue;
        // The middle of the pixel column of its time.
        const double x = std::floor(xOfTime(plot, scene, at)) + 0.5;
        // The lowest row where it covers no other mark; else the row whose
        // last mark lies furthest back.
        int row = 0;
        for (std::size_t r = 0; r < rowRight.size(); ++r) {
            if (x - rowRight[r] > 2 * kAlarmMarkHalfWidth) {
                row = static_cast<int>(r);
                break;
            }
            if (rowRight[r] < rowRight[static_cast<std::size_t>(row)])
                row = static_cast<int>(r);
        }
        rowRight[static_cast<std::size_t>(row)] = x;
        const double y =
            plot.bottom() + 1 - kAlarmMarkHalfHeight - 1 - row * (2 * kAlarmMarkHalfHeight + 2);
        spots.push_back({i, QPointF(x, y)});
    }
    return spots;
}

} // namespace

QColor ChartColours::alarm(AlarmEvent::Kind kind)
{
    switch (kind) {
    case AlarmEvent::Kind::Raised:
        return alarmRaised();
    case AlarmEvent::Kind::Acknowledged:
        return alarmAcknowledged();
    case AlarmEvent::Kind::Cleared:
        break;
    }
    return alarmCleared();
}

std::optional<std::size_t> alarmMarkAt(const LanePlot &lane, const QPointF &at)
{
    std::optional<std::size_t> found;
    double nearest = 0;
    for (const AlarmMarkSpot &spot : lane.alarmMarks) {
        const double dx = std::abs(at.x() - spot.centre.x());
        const double dy = std::abs(at.y() - spot.centre.y());
        if (dx > kAlarmMarkHalfWidth + 2 || dy > kAlarmMarkHalfHeight + 2)
            continue;
        const double distance = dx + dy;
        if (!found || distance < nearest) {
            found = spot.alarm;
            nearest = distance;
        }
    }
    return found;
}

QFont chartFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(kFontPixels);
    return font;
}

double xOfTime(const QRect &plot, const ChartScene &scene, std::int64_t utcMs)
{
    return plot.left() + timeToX(utcMs, scene.fromMs, scene.toMs, plot.width());
}

std::int64_t timeOfX(const QRect &plot, const ChartScene &scene, double x)
{
    return xToTime(x - plot.left(), scene.fromMs, scene.toMs, plot.width());
}

ChartLayout layoutChart(const ChartScene &scene, const QRect &area)
{
    ChartLayout layout;
    layout.area = area;
    const QFontMetrics metrics(chartFont());
    const int line = metrics.height();
    int top = area.top() + kTopMargin;
    if (!scene.header.empty()) {
        layout.header = QRect(area.left() + 8, top, area.width() - 16, line + 4);
        top = layout.header.bottom() + 6;
    }
    // The time axis: its labels and a second row for the dates.
    const int bottom = area.bottom() - 2 * line - kTickLength - 6;
    const std::size_t lanes = std::max<std::size_t>(1, scene.lanes.size());
    const int laneHeight = std::max(20, (bottom - top - kLaneGap * static_cast<int>(lanes - 1)) /
                                            static_cast<int>(lanes));

    // The value axes first with a guess of their width, then with the width of their texts.
    int axisWidth = metrics.horizontalAdvance(QStringLiteral("-0000.00")) + 12;
    for (int pass = 0; pass < 2; ++pass) {
        layout.lanes.clear();
        int widest = 0;
        const int plotWidth = std::max(10, area.right() - kRightMargin - (area.left() + axisWidth));
        for (std::size_t i = 0; i < scene.lanes.size(); ++i) {
            const ChartLane &lane = scene.lanes[i];
            LanePlot plot;
            const int laneTop = top + static_cast<int>(i) * (laneHeight + kLaneGap);
            // A line of room at the top for the lane's name and unit.
            plot.plot = QRect(area.left() + axisWidth, laneTop + line + 2, plotWidth,
                              std::max(10, laneHeight - line - 2));
            if (lane.series)
                plot.trace = traceOf(*lane.series, scene.fromMs, scene.toMs, plotWidth);
            const std::string quantity = lane.series ? lane.series->quantity() : std::string();
            plot.axis = valueAxis(rangeOf(lane, plot.trace), quantity, plot.plot.height());
            for (const ValueTick &tick : plot.axis.ticks)
                widest = std::max(widest, metrics.horizontalAdvance(qs(tick.label)));
            layout.lanes.push_back(std::move(plot));
        }
        // Wider texts than the guess: once more with room for them.
        const int needed = widest + kTickLength + 8;
        if (needed <= axisWidth)
            break;
        axisWidth = needed;
    }
    for (std::size_t i = 0; i < layout.lanes.size(); ++i)
        layout.lanes[i].alarmMarks = alarmMarkSpots(scene, scene.lanes[i], layout.lanes[i].plot);
    const int plotWidth = layout.lanes.empty() ? area.width() : layout.lanes.front().plot.width();
    TimeLabelWidths widths;
    widths.milliseconds = metrics.horizontalAdvance(QStringLiteral("00:00:00.000")) + 16;
    widths.seconds = metrics.horizontalAdvance(QStringLiteral("00:00:00")) + 16;
    widths.minutes = metrics.horizontalAdvance(QStringLiteral("00:00")) + 16;
    widths.dates = metrics.horizontalAdvance(QStringLiteral("0000-00-00")) + 16;
    widths.months = metrics.horizontalAdvance(QStringLiteral("0000-00")) + 16;
    widths.years = metrics.horizontalAdvance(QStringLiteral("0000")) + 16;
    layout.step = chooseTimeStep(scene.toMs - scene.fromMs, plotWidth, widths);
    layout.ticks = timeTicks(scene.fromMs, scene.toMs, layout.step);
    // Clock times that carry their offset (at a change of daylight saving)
    // are wider: a step with room for them.
    if (std::any_of(layout.ticks.begin(), layout.ticks.end(),
                    [](const TimeTick &t) { return t.offsetShown; })) {
        const int offset = metrics.horizontalAdvance(QStringLiteral(" +00:00"));
        widths.milliseconds += offset;
        widths.seconds += offset;
        widths.minutes += offset;
        layout.step = chooseTimeStep(scene.toMs - scene.fromMs, plotWidth, widths);
        layout.ticks = timeTicks(scene.fromMs, scene.toMs, layout.step);
    }

    // The texts of the time axis under the last lane, whole within the area.
    if (!layout.lanes.empty()) {
        const QRect &plot = layout.lanes.back().plot;
        const int labelTop = plot.bottom() + kTickLength + 2;
        std::vector<AxisText> labels;
        std::vector<AxisText> dates;
        std::vector<std::size_t> dated; // the tick of each date
        for (std::size_t i = 0; i < layout.ticks.size(); ++i) {
            const TimeTick &tick = layout.ticks[i];
            const double x = std::round(xOfTime(plot, scene, tick.utcMs));
            labels.push_back({x, metrics.horizontalAdvance(qs(tick.label)) + 1, false});
            if (!tick.dateLabel.empty()) {
                dates.push_back(
                    {x, metrics.horizontalAdvance(qs(tick.dateLabel)) + 1, tick.newDay});
                dated.push_back(i);
            }
        }
        const int left = area.left() + 2;
        const int right = area.right() - 1;
        const std::vector<std::optional<int>> labelAt = placeAxisTexts(labels, left, right, 8);
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (labelAt[i])
                layout.tickLabels.push_back(
                    {QRect(*labelAt[i], labelTop, labels[i].width, line), layout.ticks[i].label});
        const std::vector<std::optional<int>> dateAt = placeAxisTexts(dates, left, right, 12);
        for (std::size_t i = 0; i < dates.size(); ++i)
            if (dateAt[i])
                layout.dateLabels.push_back(
                    {QRect(*dateAt[i], labelTop + line, dates[i].width, line),
                     layout.ticks[dated[i]].dateLabel});
    }

    // The markers' letters, at the top of the first lane.
    if (!layout.lanes.empty()) {
        const QRect &plot = layout.lanes.front().plot;
        const int width = metrics.horizontalAdvance(QLatin1Char('M')) + 6;
        const int height = line + 2;
        std::vector<std::pair<std::int64_t, char>> markers;
        if (scene.markerA)
            markers.push_back({*scene.markerA, 'A'});
        if (scene.markerB)
            markers.push_back({*scene.markerB, 'B'});
        std::sort(markers.begin(), markers.end());
        for (std::size_t i = 0; i < markers.size(); ++i) {
            const auto &[at, letter] = markers[i];
            if (at < scene.fromMs || at > scene.toMs)
                continue;
            const int x = toInt(xOfTime(plot, scene, at));
            // The earlier one on the left of its line, the later (or only) one on its right.
            const bool onLeft = markers.size() == 2 && i == 0;
            int tagLeft = onLeft ? x - width : x + 1;
            tagLeft = std::clamp(tagLeft, plot.left() + 1,
                                 std::max(plot.left() + 1, plot.right() - width));
            layout.markerTags.push_back({letter, QRect(tagLeft, plot.top() + 1, width, height)});
        }
    }
    return layout;
}

namespace
{

void paintGaps(QPainter &painter, const ChartScene &scene, const ChartLane &lane, const QRect &plot)
{
    for (const TimeGap &gap : lane.gaps) {
        if (gap.toMs < scene.fromMs || gap.fromMs > scene.toMs)
            continue;
        const double left = std::max<double>(plot.left(), xOfTime(plot, scene, gap.fromMs));
        const double right = std::min<double>(plot.right() + 1, xOfTime(plot, scene, gap.toMs));
        // At least a pixel wide, so that a short gap in a long view still shows.
        const QRectF shaded(left, plot.top(), std::max(1.0, right - left), plot.height());
        painter.fillRect(shaded, ChartColours::gap());
        painter.fillRect(shaded, QBrush(QColor(0xc8, 0xc8, 0xc8), Qt::BDiagPattern));
    }
}

void paintTrace(QPainter &painter, const LanePlot &lane)
{
    const QRect &plot = lane.plot;
    const double top = plot.top();
    const double bottom = plot.bottom();
    const auto y = [&](double value) { return valueToY(value, lane.axis.range, top, bottom); };
    painter.setPen(QPen(ChartColours::line(), 1));
    if (lane.trace.envelope) {
        for (const TraceRun &run : lane.trace.runs) {
            const TraceColumn *previous = nullptr;
            for (const TraceColumn &c : run.columns) {
                int high = toInt(y(c.max));
                int low = toInt(y(c.min));
                const int x = plot.left() + c.x;
                if (previous && previous->x == c.x - 1) {
                    // Reach over to the column before, so that the line is unbroken.
                    const int previousHigh = toInt(y(previous->max));
                    const int previousLow = toInt(y(previous->min));
                    low = std::max(low, previousHigh);
                    high = std::min(high, previousLow);
                } else if (previous) {
                    painter.drawLine(
                        QPointF(plot.left() + previous->x, y((previous->min + previous->max) / 2)),
                        QPointF(x, y((c.min + c.max) / 2)));
                }
                // A single pixel as a square: a line of no length is not drawn
                // in every format.
                if (low > high)
                    painter.drawLine(x, high, x, low);
                else
                    painter.fillRect(x, high, 1, 1, ChartColours::line());
                previous = &c;
            }
        }
        return;
    }
    // Few readings: lines between them, and each reading marked where they lie apart.
    for (const TraceRun &run : lane.trace.runs) {
        for (const std::vector<TracePoint> &line : run.lines) {
            QPolygonF points;
            points.reserve(static_cast<qsizetype>(line.size()));
            for (const TracePoint &p : line)
                points.append(QPointF(plot.left() + p.x, y(p.value)));
            if (points.size() > 1)
                painter.drawPolyline(points);
            const bool apart = line.size() < 2 || (line[1].x - line[0].x) >= 6;
            if (apart)
                for (const QPointF &p : points)
                    painter.fillRect(QRectF(p.x() - 1.5, p.y() - 1.5, 3, 3), ChartColours::line());
        }
    }
}

void paintOverloads(QPainter &painter, const LanePlot &lane)
{
    // An overload has no value to draw: a short red bar along the edge it
    // lies beyond, the top for OL, the bottom for -OL. A bar, so that an
    // -OL is never taken for an alarm's triangle at the bottom of the lane.
    painter.setPen(Qt::NoPen);
    painter.setBrush(ChartColours::overload());
    const auto marks = [&](const std::vector<int> &columns, int edge, int inward) {
        int last = -100;
        for (const int column : columns) {
            if (column - last < 2)
                continue;
            last = column;
            const int x = lane.plot.left() + column;
            const int y = inward > 0 ? edge : edge - kOverloadBar + 1;
            painter.drawRect(QRect(x - kOverloadMark, y, 2 * kOverloadMark + 1, kOverloadBar));
        }
    };
    marks(lane.trace.overloadColumns, lane.plot.top(), 1);
    marks(lane.trace.overloadBelowColumns, lane.plot.bottom(), -1);
    painter.setBrush(Qt::NoBrush);
}

// The bounds of the lane's quantity that its alarms crossed, each once.
void paintAlarmBounds(QPainter &painter, const LanePlot &lane, const ChartLane &scene)
{
    if (!scene.series)
        return;
    std::vector<double> drawn;
    painter.setPen(QPen(ChartColours::alarmBound(), 1, Qt::DashLine));
    for (const AlarmEvent &alarm : scene.alarms) {
        if (alarm.quantity != scene.series->quantity() ||
            std::find(drawn.begin(), drawn.end(), alarm.limit) != drawn.end())
            continue;
        drawn.push_back(alarm.limit);
        const int y =
            toInt(valueToY(alarm.limit, lane.axis.range, lane.plot.top(), lane.plot.bottom()));
        if (y >= lane.plot.top() && y <= lane.plot.bottom())
            painter.drawLine(lane.plot.left(), y, lane.plot.right(), y);
    }
}

void paintAlarmMarks(QPainter &painter, const LanePlot &lane, const ChartLane &scene)
{
    painter.setPen(Qt::NoPen);
    const double w = kAlarmMarkHalfWidth;
    const double h = kAlarmMarkHalfHeight + 0.5;
    for (const AlarmMarkSpot &spot : lane.alarmMarks) {
        const AlarmEvent::Kind kind = scene.alarms[spot.alarm].kind;
        painter.setBrush(ChartColours::alarm(kind));
        const double x = spot.centre.x();
        const double y = spot.centre.y() + 0.5; // the middle of its pixel row
        switch (kind) {
        case AlarmEvent::Kind::Raised: {
            const QPointF up[3] = {QPointF(x - w, y + h), QPointF(x + w, y + h), QPointF(x, y - h)};
            painter.drawPolygon(up, 3);
            break;
        }
        case AlarmEvent::Kind::Cleared: {
            const QPointF down[3] = {QPointF(x - w, y - h), QPointF(x + w, y - h),
                                     QPointF(x, y + h)};
            painter.drawPolygon(down, 3);
            break;
        }
        case AlarmEvent::Kind::Acknowledged: {
            const QPointF diamond[4] = {QPointF(x, y - h), QPointF(x + h, y), QPointF(x, y + h),
                                        QPointF(x - h, y)};
            painter.drawPolygon(diamond, 4);
            break;
        }
        }
    }
    painter.setBrush(Qt::NoBrush);
}

void paintValueAxis(QPainter &painter, const LanePlot &lane, const ChartLane &scene,
                    const QFontMetrics &metrics)
{
    const QRect &plot = lane.plot;
    painter.setPen(Qt::black);
    for (const ValueTick &tick : lane.axis.ticks) {
        const int yy = toInt(valueToY(tick.value, lane.axis.range, plot.top(), plot.bottom()));
        if (yy < plot.top() || yy > plot.bottom())
            continue;
        painter.setPen(ChartColours::grid());
        painter.drawLine(plot.left(), yy, plot.right(), yy);
        painter.setPen(Qt::black);
        painter.drawLine(plot.left() - kTickLength, yy, plot.left(), yy);
        const QString label = qs(tick.label);
        painter.drawText(QRect(plot.left() - kTickLength - 4 - 200, yy - metrics.height() / 2, 200,
                               metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, label);
    }
    // The unit above the axis, the lane's name beside it.
    const int nameTop = plot.top() - metrics.height() - 2;
    painter.drawText(QRect(plot.left() - 200 - 4, nameTop, 200, metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, qs(lane.axis.unit));
    painter.drawText(QRect(plot.left() + 4, nameTop, plot.width() - 8, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(qs(scene.name), Qt::ElideRight, plot.width() - 8));
}

} // namespace

void paintChart(QPainter &painter, const ChartScene &scene, const ChartLayout &layout)
{
    painter.save();
    painter.setFont(chartFont());
    const QFontMetrics metrics(chartFont());
    painter.fillRect(layout.area, Qt::white);
    if (!scene.header.empty()) {
        painter.setPen(Qt::black);
        painter.drawText(
            layout.header, Qt::AlignLeft | Qt::AlignVCenter,
            metrics.elidedText(qs(scene.header), Qt::ElideRight, layout.header.width()));
    }
    for (std::size_t i = 0; i < layout.lanes.size() && i < scene.lanes.size(); ++i) {
        const LanePlot &lane = layout.lanes[i];
        const QRect &plot = lane.plot;
        painter.setClipping(false);
        paintValueAxis(painter, lane, scene.lanes[i], metrics);
        painter.setClipRect(plot.adjusted(0, 0, 1, 1));
        if (scene.markerA && scene.markerB) {
            const double a = xOfTime(plot, scene, std::min(*scene.markerA, *scene.markerB));
            const double b = xOfTime(plot, scene, std::max(*scene.markerA, *scene.markerB));
            painter.fillRect(QRectF(a, plot.top(), std::max(1.0, b - a), plot.height()),
                             ChartColours::markedSpan());
        }
        paintGaps(painter, scene, scene.lanes[i], plot);
        // Vertical grid at the time ticks.
        painter.setPen(ChartColours::grid());
        for (const TimeTick &tick : layout.ticks) {
            const int x = toInt(xOfTime(plot, scene, tick.utcMs));
            painter.drawLine(x, plot.top(), x, plot.bottom());
        }
        paintAlarmBounds(painter, lane, scene.lanes[i]);
        paintTrace(painter, lane);
        paintOverloads(painter, lane);
        painter.setPen(QPen(ChartColours::markers(), 1, Qt::DashLine));
        for (const std::optional<std::int64_t> &marker : {scene.markerA, scene.markerB})
            if (marker) {
                const int x = toInt(xOfTime(plot, scene, *marker));
                painter.drawLine(x, plot.top(), x, plot.bottom());
            }
        paintAlarmMarks(painter, lane, scene.lanes[i]);
        painter.setClipping(false);
        painter.setPen(Qt::black);
        painter.drawRect(plot);
    }
    // The time axis under the last lane.
    if (!layout.lanes.empty()) {
        const QRect &plot = layout.lanes.back().plot;
        painter.setPen(Qt::black);
        for (const TimeTick &tick : layout.ticks) {
            const int x = toInt(xOfTime(plot, scene, tick.utcMs));
            painter.drawLine(x, plot.bottom(), x, plot.bottom() + kTickLength);
        }
        for (const std::vector<AxisLabel> *texts : {&layout.tickLabels, &layout.dateLabels})
            for (const AxisLabel &label : *texts)
                painter.drawText(label.rect, Qt::AlignLeft | Qt::AlignTop, qs(label.text));
    }
    // The markers' letters.
    for (const MarkerTag &tag : layout.markerTags) {
        painter.fillRect(tag.rect, ChartColours::markers());
        painter.setPen(Qt::white);
        painter.drawText(tag.rect, Qt::AlignCenter, QString(QLatin1Char(tag.letter)));
    }
    painter.restore();
}

} // namespace ampertrace
