// The history window's chart: the painter's chart of the lanes in view, with
// the wheel zooming around the pointer, a left drag marking a span to zoom
// into, a middle or shifted drag panning, keys (+, -, arrows, Home), a
// double click for the whole recording, the nearest reading under the
// pointer, and the markers A and B (a click places them, a drag moves them).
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

    // Zoom steps of the keys and a wheel notch.
    static constexpr double kKeyZoom = 0.5;
    static constexpr double kWheelZoom = 0.8;

signals:
    void viewChanged();
    void markersChanged();
    void pointedChanged();

protected:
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
    // The markers before a click placed one, for a double click to take it back.
    std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> m_beforeClick;
};

} // namespace ampertrace
