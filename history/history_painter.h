// Draws the history's chart on any painter: the window, a PNG through an
// image, an SVG, a PDF. Lanes one under the other share the time axis; each
// has a value axis of its own, and marks at its bottom edge where its
// session's alarms were raised, acknowledged and cleared. Everything
// computed (axes, envelopes, where each lane lies, where the marks stand) is
// in the layout, so that the window maps its pointer with the same numbers
// it painted with.
#pragma once

#include "alarm/alarm_monitor.h"
#include "history/series.h"
#include "history/session_data.h"
#include "history/time_axis.h"
#include "history/trace.h"
#include "history/value_axis.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRect>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace ampertrace
{

struct ChartLane {
    const Series *series = nullptr;
    std::string name;                 // in the lane's top left corner
    std::optional<ValueRange> limits; // typed by the user; else fitted to the readings in view
    std::vector<TimeGap> gaps;        // shaded
    // The session's alarms in time order, each a mark at its time; the
    // bounds of those of the lane's quantity are dashed lines across it.
    std::vector<AlarmEvent> alarms;
};

struct ChartScene {
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;
    std::vector<ChartLane> lanes;
    std::optional<std::int64_t> markerA;
    std::optional<std::int64_t> markerB;
    std::string header; // a line above the chart (exports); empty for none
};

// An alarm's mark in a lane: the centre of its shape. Marks stand on the
// lane's bottom edge; one that would cover the one before it stands on it.
struct AlarmMarkSpot {
    std::size_t alarm = 0; // in the lane's alarms
    QPointF centre;
};

struct LanePlot {
    QRect plot; // the drawing area inside the axes
    ValueAxis axis;
    Trace trace;
    std::vector<AlarmMarkSpot> alarmMarks; // those in view, in time order
};

// A marker's letter on a tag at the top of the first lane, beside its line:
// the earlier marker's on the left of its line, the later one's on the
// right, so that the two never cover each other.
struct MarkerTag {
    char letter = 'A';
    QRect rect;
};

// A text of the time axis where it is drawn.
struct AxisLabel {
    QRect rect;
    std::string text;
};

struct ChartLayout {
    QRect area;
    QRect header;
    std::vector<LanePlot> lanes;
    TimeStep step;
    std::vector<TimeTick> ticks;
    // The ticks' texts and the dates under them that are drawn: whole within
    // the area, none covering another.
    std::vector<AxisLabel> tickLabels;
    std::vector<AxisLabel> dateLabels;
    std::vector<MarkerTag> markerTags;
};

// The chart's colours, for the window's own overlays and for tests.
struct ChartColours {
    static QColor line() { return QColor(0x1f, 0x4e, 0x9a); }
    static QColor gap() { return QColor(0xe6, 0xe6, 0xe6); }
    static QColor overload() { return QColor(0xd0, 0x10, 0x10); }
    static QColor markers() { return QColor(0xe0, 0x7b, 0x00); }
    static QColor markedSpan() { return QColor(0xff, 0xf0, 0xd0); }
    static QColor grid() { return QColor(0xdd, 0xdd, 0xdd); }
    // An alarm raised: a triangle pointing up; acknowledged: a diamond;
    // cleared: a triangle pointing down. The bound: a dashed line.
    static QColor alarmRaised() { return QColor(0xe0, 0x1b, 0x24); }
    static QColor alarmAcknowledged() { return QColor(0x6d, 0x7a, 0x8c); }
    static QColor alarmCleared() { return QColor(0x3a, 0x9a, 0x5b); }
    static QColor alarmBound() { return QColor(0xf0, 0x80, 0x80); }
    static QColor alarm(AlarmEvent::Kind kind);
};

// Half the width and the height of an alarm's mark.
inline constexpr int kAlarmMarkHalfWidth = 5;
inline constexpr int kAlarmMarkHalfHeight = 4;

// The font the chart's texts use, in pixels whatever the device.
QFont chartFont();

ChartLayout layoutChart(const ChartScene &scene, const QRect &area);
void paintChart(QPainter &painter, const ChartScene &scene, const ChartLayout &layout);
inline void paintChart(QPainter &painter, const ChartScene &scene, const QRect &area)
{
    paintChart(painter, scene, layoutChart(scene, area));
}

// The mark of lane `lane`'s alarm under the pointer at `at` (within two
// pixels of its shape), the nearest one where several are; none elsewhere.
std::optional<std::size_t> alarmMarkAt(const LanePlot &lane, const QPointF &at);

// The pixel x of a moment in a lane's plot, and back.
double xOfTime(const QRect &plot, const ChartScene &scene, std::int64_t utcMs);
std::int64_t timeOfX(const QRect &plot, const ChartScene &scene, double x);

} // namespace ampertrace
