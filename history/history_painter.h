// Draws the history's chart on any painter: the window, a PNG through an
// image, an SVG, a PDF. Lanes one under the other share the time axis; each
// has a value axis of its own. Everything computed (axes, envelopes, where
// each lane lies) is in the layout, so that the window maps its pointer with
// the same numbers it painted with.
#pragma once

#include "history/series.h"
#include "history/session_data.h"
#include "history/time_axis.h"
#include "history/trace.h"
#include "history/value_axis.h"

#include <QColor>
#include <QFont>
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
};

struct ChartScene {
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;
    std::vector<ChartLane> lanes;
    std::optional<std::int64_t> markerA;
    std::optional<std::int64_t> markerB;
    std::string header; // a line above the chart (exports); empty for none
};

struct LanePlot {
    QRect plot; // the drawing area inside the axes
    ValueAxis axis;
    Trace trace;
};

struct ChartLayout {
    QRect area;
    QRect header;
    std::vector<LanePlot> lanes;
    TimeStep step;
    std::vector<TimeTick> ticks;
};

// The chart's colours, for the window's own overlays and for tests.
struct ChartColours {
    static QColor line() { return QColor(0x1f, 0x4e, 0x9a); }
    static QColor gap() { return QColor(0xe6, 0xe6, 0xe6); }
    static QColor overload() { return QColor(0xd0, 0x10, 0x10); }
    static QColor markers() { return QColor(0xe0, 0x7b, 0x00); }
    static QColor markedSpan() { return QColor(0xff, 0xf0, 0xd0); }
    static QColor grid() { return QColor(0xdd, 0xdd, 0xdd); }
};

// The font the chart's texts use, in pixels whatever the device.
QFont chartFont();

ChartLayout layoutChart(const ChartScene &scene, const QRect &area);
void paintChart(QPainter &painter, const ChartScene &scene, const ChartLayout &layout);
inline void paintChart(QPainter &painter, const ChartScene &scene, const QRect &area)
{
    paintChart(painter, scene, layoutChart(scene, area));
}

// The pixel x of a moment in a lane's plot, and back.
double xOfTime(const QRect &plot, const ChartScene &scene, std::int64_t utcMs);
std::int64_t timeOfX(const QRect &plot, const ChartScene &scene, double x);

} // namespace ampertrace
