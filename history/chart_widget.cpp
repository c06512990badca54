#include "history/chart_widget.h"

#include "alarm/alarm_json.h"
#include "history/local_time.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

namespace ampertrace
{

namespace
{

// A press this close to a marker's line takes the marker.
constexpr int kMarkerGrip = 4;
// A press that moves less than this is a click.
constexpr int kClickSlack = 3;

} // namespace

HistoryChart::HistoryChart(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setMinimumSize(320, 200);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void HistoryChart::setScene(ChartScene scene)
{
    m_scene = std::move(scene);
    m_pointed.reset();
    m_pointedAlarm.reset();
    invalidate();
}

QString HistoryChart::alarmText(std::size_t lane, std::size_t alarm) const
{
    if (lane >= m_scene.lanes.size() || alarm >= m_scene.lanes[lane].alarms.size())
        return {};
    const AlarmEvent &event = m_scene.lanes[lane].alarms[alarm];
    return QString::fromStdString(localDateTimeText(event.utcMs, ClockPrecision::Milliseconds) +
                                  "   " + alarmEventText(event));
}

void HistoryChart::setBounds(const ViewSpan &bounds)
{
    m_bounds = bounds;
}

void HistoryChart::setView(const ViewSpan &view)
{
    const ViewSpan kept = keepWithin(view, m_bounds);
    if (kept == this->view())
        return;
    m_scene.fromMs = kept.fromMs;
    m_scene.toMs = kept.toMs;
    invalidate();
    emit viewChanged();
}

void HistoryChart::refresh()
{
    invalidate();
}

void HistoryChart::setMarkers(std::optional<std::int64_t> a, std::optional<std::int64_t> b)
{
    if (a == m_scene.markerA && b == m_scene.markerB)
        return;
    m_scene.markerA = a;
    m_scene.markerB = b;
    invalidate();
    emit markersChanged();
}

void HistoryChart::invalidate()
{
    m_layout.reset();
    m_cacheValid = false;
    update();
}

const ChartLayout &HistoryChart::layout()
{
    if (!m_layout)
        m_layout = layoutChart(m_scene, rect());
    return *m_layout;
}

void HistoryChart::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    if (!m_cacheValid || m_cache.size() != size() * ratio) {
        m_cache = QPixmap(size() * ratio);
        m_cache.setDevicePixelRatio(ratio);
        QPainter cache(&m_cache);
        paintChart(cache, m_scene, layout());
        m_cacheValid = true;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_cache);
    const ChartLayout &drawn = layout();
    if (drawn.lanes.empty())
        return;
    const QRect &first = drawn.lanes.front().plot;
    const QRect &last = drawn.lanes.back().plot;
    // The span being marked for a zoom.
    if (m_drag == Drag::Select && m_moved) {
        const int left =
            std::clamp(std::min(m_pressAt.x(), m_dragAt.x()), first.left(), first.right());
        const int right =
            std::clamp(std::max(m_pressAt.x(), m_dragAt.x()), first.left(), first.right());
        const QRect band(left, first.top(), right - left, last.bottom() - first.top());
        painter.fillRect(band, QColor(0x40, 0x80, 0xff, 0x40));
        painter.setPen(QColor(0x40, 0x80, 0xff));
        painter.drawRect(band);
    }
    // The alarm whose mark the pointer is on: its moment across the lanes.
    if (m_pointedAlarm && m_pointedAlarm->lane < m_scene.lanes.size() &&
        m_pointedAlarm->alarm < m_scene.lanes[m_pointedAlarm->lane].alarms.size()) {
        const AlarmEvent &alarm = m_scene.lanes[m_pointedAlarm->lane].alarms[m_pointedAlarm->alarm];
        const double x = std::floor(xOfTime(first, m_scene, alarm.utcMs)) + 0.5;
        painter.setPen(QPen(ChartColours::alarm(alarm.kind), 1, Qt::DotLine));
        painter.drawLine(QPointF(x, first.top()), QPointF(x, last.bottom()));
    }
    // The reading nearest the pointer.
    if (m_pointed && m_pointed->lane < drawn.lanes.size() &&
        m_pointed->lane < m_scene.lanes.size() && m_scene.lanes[m_pointed->lane].series) {
        const LanePlot &lane = drawn.lanes[m_pointed->lane];
        const Series &series = *m_scene.lanes[m_pointed->lane].series;
        const double x = xOfTime(lane.plot, m_scene, series.time(m_pointed->index));
        const double y = series.isOverloadBelow(m_pointed->index) ? lane.plot.bottom() - 3.0
                         : series.isOverload(m_pointed->index)
                             ? lane.plot.top() + 3.0
                             : valueToY(series.value(m_pointed->index), lane.axis.range,
                                        lane.plot.top(), lane.plot.bottom());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x20, 0x20, 0x20), 1, Qt::DotLine));
        painter.drawLine(QPointF(x, first.top()), QPointF(x, last.bottom()));
        painter.setPen(QPen(ChartColours::markers(), 2));
        painter.drawEllipse(QPointF(x, std::clamp<double>(y, lane.plot.top(), lane.plot.bottom())),
                            4, 4);
    }
}

void HistoryChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    invalidate();
}

const QRect *HistoryChart::plotAt(const QPoint &at)
{
    const ChartLayout &drawn = layout();
    if (drawn.lanes.empty())
        return nullptr;
    for (const LanePlot &lane : drawn.lanes)
        if (at.y() <= lane.plot.bottom())
            return &lane.plot;
    return &drawn.lanes.back().plot;
}

std::int64_t HistoryChart::timeAt(double x)
{
    const ChartLayout &drawn = layout();
    if (drawn.lanes.empty())
        return m_scene.fromMs;
    return timeOfX(drawn.lanes.front().plot, m_scene, x);
}

std::optional<HistoryChart::PointedAlarm> HistoryChart::alarmAt(const QPoint &at)
{
    const ChartLayout &drawn = layout();
    for (std::size_t i = 0; i < drawn.lanes.size() && i < m_scene.lanes.size(); ++i)
        if (const std::optional<std::size_t> alarm = alarmMarkAt(drawn.lanes[i], at))
            return PointedAlarm{i, *alarm};
    return std::nullopt;
}

void HistoryChart::pointTo(const QPoint &at)
{
    const std::optional<PointedAlarm> alarm = alarmAt(at);
    std::optional<Pointed> pointed;
    const ChartLayout &drawn = layout();
    for (std::size_t i = 0; i < drawn.lanes.size() && i < m_scene.lanes.size() && !alarm; ++i) {
        const QRect &plot = drawn.lanes[i].plot;
        if (at.y() < plot.top() - 20 || at.y() > plot.bottom() + 4 || at.x() < plot.left() ||
            at.x() > plot.right() || !m_scene.lanes[i].series)
            continue;
        const Series &series = *m_scene.lanes[i].series;
        const std::optional<std::size_t> nearest = series.nearest(timeAt(at.x()));
        // Only a reading in view, within a few pixels of the pointer's column.
        if (nearest && series.time(*nearest) >= m_scene.fromMs &&
            series.time(*nearest) <= m_scene.toMs)
            pointed = Pointed{i, *nearest};
        break;
    }
    if (pointed != m_pointed || alarm != m_pointedAlarm) {
        m_pointed = pointed;
        m_pointedAlarm = alarm;
        update();
        emit pointedChanged();
    }
}

bool HistoryChart::event(QEvent *event)
{
    // On an alarm's mark the tooltip tells the alarm; elsewhere the chart's own.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (const std::optional<PointedAlarm> alarm = alarmAt(help->pos())) {
            QToolTip::showText(help->globalPos(), alarmText(alarm->lane, alarm->alarm), this);
            return true;
        }
    }
    return QWidget::event(event);
}

void HistoryChart::placeMarker(std::int64_t at)
{
    if (!m_scene.markerA) {
        setMarkers(at, m_scene.markerB);
    } else if (!m_scene.markerB) {
        setMarkers(m_scene.markerA, at);
    } else {
        // Both placed: the nearer one moves.
        const bool nearerA = std::llabs(at - *m_scene.markerA) <= std::llabs(at - *m_scene.markerB);
        setMarkers(nearerA ? std::optional(at) : m_scene.markerA,
                   nearerA ? m_scene.markerB : std::optional(at));
    }
}

void HistoryChart::wheelEvent(QWheelEvent *event)
{
    const int notches = event->angleDelta().y();
    if (notches == 0)
        return;
    const double factor = std::pow(kWheelZoom, notches / 120.0);
    setView(zoomAround(view(), timeAt(event->position().x()), factor, m_bounds));
    event->accept();
}

void HistoryChart::mousePressEvent(QMouseEvent *event)
{
    m_pressAt = event->position().toPoint();
    m_dragAt = m_pressAt;
    m_pressView = view();
    m_moved = false;
    const bool pan =
        event->button() == Qt::MiddleButton ||
        (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ShiftModifier));
    if (pan) {
        m_drag = Drag::Pan;
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_drag = Drag::Select;
    const QRect *plot = plotAt(m_pressAt);
    if (!plot)
        return;
    for (const auto &[marker, drag] :
         {std::pair{m_scene.markerA, Drag::MarkerA}, std::pair{m_scene.markerB, Drag::MarkerB}})
        if (marker && std::abs(xOfTime(*plot, m_scene, *marker) - m_pressAt.x()) <= kMarkerGrip)
            m_drag = drag;
}

void HistoryChart::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (m_drag != Drag::None && (at - m_pressAt).manhattanLength() > kClickSlack)
        m_moved = true;
    m_dragAt = at;
    switch (m_drag) {
    case Drag::Pan:
        if (const QRect *plot = plotAt(m_pressAt); plot && plot->width() > 0) {
            const double perPixel =
                static_cast<double>(m_pressView.length()) / static_cast<double>(plot->width());
            setView(
                panBy(m_pressView, -std::llround((at.x() - m_pressAt.x()) * perPixel), m_bounds));
        }
        break;
    case Drag::MarkerA:
        setMarkers(timeAt(at.x()), m_scene.markerB);
        break;
    case Drag::MarkerB:
        setMarkers(m_scene.markerA, timeAt(at.x()));
        break;
    case Drag::Select:
        update();
        break;
    case Drag::None:
        break;
    }
    pointTo(at);
}

void HistoryChart::mouseReleaseEvent(QMouseEvent *event)
{
    const Drag drag = std::exchange(m_drag, Drag::None);
    unsetCursor();
    if (drag != Drag::Select || event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    if (!m_moved) {
        m_beforeClick = {m_scene.markerA, m_scene.markerB};
        placeMarker(timeAt(at.x()));
        return;
    }
    const std::int64_t a = timeAt(std::min(m_pressAt.x(), at.x()));
    const std::int64_t b = timeAt(std::max(m_pressAt.x(), at.x()));
    update();
    if (b > a)
        setView({a, b});
}

void HistoryChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // The click before it placed a marker: a double click takes it back.
        m_drag = Drag::None;
        setMarkers(m_beforeClick.first, m_beforeClick.second);
        showWhole();
    }
}

void HistoryChart::keyPressEvent(QKeyEvent *event)
{
    const ViewSpan v = view();
    const std::int64_t centre = v.fromMs + v.length() / 2;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_Up:
        setView(zoomAround(v, centre, kKeyZoom, m_bounds));
        break;
    case Qt::Key_Minus:
    case Qt::Key_Down:
        setView(zoomAround(v, centre, 1 / kKeyZoom, m_bounds));
        break;
    case Qt::Key_Left:
        setView(panBy(v, -v.length() / 4, m_bounds));
        break;
    case Qt::Key_Right:
        setView(panBy(v, v.length() / 4, m_bounds));
        break;
    case Qt::Key_Home:
        showWhole();
        break;
    case Qt::Key_A:
    case Qt::Key_B: {
        // At the pointer when it is over the chart, else in the middle of the view.
        const QPoint at = mapFromGlobal(QCursor::pos());
        const std::int64_t t = rect().contains(at) ? timeAt(at.x()) : centre;
        if (event->key() == Qt::Key_A)
            setMarkers(t, m_scene.markerB);
        else
            setMarkers(m_scene.markerA, t);
        break;
    }
    case Qt::Key_Escape:
        setMarkers(std::nullopt, std::nullopt);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void HistoryChart::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_pointed || m_pointedAlarm) {
        m_pointed.reset();
        m_pointedAlarm.reset();
        update();
        emit pointedChanged();
    }
}

} // namespace ampertrace
