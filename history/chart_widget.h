// The history window's chart: the painter's chart of the lanes in view, with
// the wheel zooming around the pointer, a left drag marking a span to zoom
// into, a middle or shifted drag panning, keys (+, -, arrows, Home), a
// double click for the whole recording, the nearest reading under the
// pointer (or the alarm whose mark it is on, told in a tooltip too), and the
// markers A and B (a click places them, a drag moves them).
#pragma once

#include "history/history_painter.h"
#include "history/view_span.h"

#include <QPixmap>
#include <QWidget>

#include <optional>

namespace ampertrace
{

class HistoryChart : public QWidget
{
    Q_OBJECT

public:
    explicit HistoryChart(QWidget *parent = nullptr);

    // What to draw; the span of the scene is the view. A scene with lanes of
    // other series is drawn anew.
    void setScene(ChartScene scene);
    const ChartScene &scene() const { return m_scene; }
    // The recording's whole extent, which views keep within.
    void setBounds(const ViewSpan &bounds);
    const ViewSpan &bounds() const { return m_bounds; }

    ViewSpan view() const { return {m_scene.fromMs, m_scene.toMs}; }
    void setView(const ViewSpan &view);
    void showWhole() { setView(m_bounds); }
    // The lanes' readings changed (a live recording grew): draw them anew.
    void refresh();

    void setMarkers(std::optional<std::int64_t> a, std::optional<std::int64_t> b);
    std::optional<std::int64_t> markerA() const { return m_scene.markerA; }
    std::optional<std::int64_t> markerB() const { return m_scene.markerB; }

    // The layout of the last paint (computed now if none yet).
    const ChartLayout &layout();

    // The reading nearest the pointer: its lane and index in the lane's series.
    struct Pointed {
        std::size_t lane = 0;
        std::size_t index = 0;
        friend bool operator==(const Pointed &, const Pointed &) = default;
    };
    std::optional<Pointed> pointed() const { return m_pointed; }
    // The alarm whose mark is under the pointer: its lane and index in the
    // lane's alarms. While there is one, no reading is pointed at.
    struct PointedAlarm {
        std::size_t lane = 0;
        std::size_t alarm = 0;
        friend bool operator==(const PointedAlarm &, const PointedAlarm &) = default;
    };
    std::optional<PointedAlarm> pointedAlarm() const { return m_pointedAlarm; }
    // The text of the alarm of lane `lane` numbered `alarm`: its time, then
    // what happened ("V below 1.0000 V: 900.00 mV (reading 12), alarm raised").
    QString alarmText(std::size_t lane, std::size_t alarm) const;

    // Zoom steps of the keys and a wheel notch.
    static constexpr double kKeyZoom = 0.5;
    static constexpr double kWheelZoom = 0.8;

signals:
    void viewChanged();
    void markersChanged();
    void pointedChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    enum class Drag { None, Select, Pan, MarkerA, MarkerB };

    void invalidate();
    // The plot under x (the lanes share their left and right edges), or the first.
    const QRect *plotAt(const QPoint &at);
    std::int64_t timeAt(double x);
    void pointTo(const QPoint &at);
    std::optional<PointedAlarm> alarmAt(const QPoint &at);
    void placeMarker(std::int64_t at);

    ChartScene m_scene;
    ViewSpan m_bounds;
    std::optional<ChartLayout> m_layout;
    QPixmap m_cache;
    bool m_cacheValid = false;

    Drag m_drag = Drag::None;
    QPoint m_pressAt;
    QPoint m_dragAt;
    ViewSpan m_pressView;
    bool m_moved = false;
    std::optional<Pointed> m_pointed;
    std::optional<PointedAlarm> m_pointedAlarm;
    // The markers before a click placed one, for a double click to take it back.
    std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> m_beforeClick;
};

} // namespace ampertrace
