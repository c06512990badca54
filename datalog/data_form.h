// DataForm: the data window. It shows the reading log as a grid (newest
// record on top), the record counter, the limit of 50000, a running clock and
// a toolbar whose keys clear, save, export and print the log.
#pragma once

#include "platform/widgets/svg_pixmap.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

class QLabel;
class QTimer;

namespace ampertrace
{

class DataGrid;
class KeyToolbar;
class StampClock;

// The window's fixed controls, laid out from this table (places in twips).
// The clock label keeps its place and ends at the window's right edge
// (240 + 198 = 438 pixels), so its centred text stays inside the window.
enum class DataControlKind { Toolbar, Label, Grid };
struct DataControl {
    std::string_view name;
    DataControlKind kind;
    int left, top, width, height;
    std::string_view caption; // labels only
    bool centred;             // labels only
};
inline constexpr std::array<DataControl, 6> kDataControls{{
    {"Toolbar1", DataControlKind::Toolbar, 240, 480, 1410, 390, {}, false},
    {"Label3", DataControlKind::Label, 1920, 600, 975, 375, "DataNo.", false},
    {"Label4", DataControlKind::Label, 3120, 600, 1455, 375, "0", false},
    {"Label2", DataControlKind::Label, 4680, 600, 1575, 375, "MAX:  50000", false},
    {"MSFlexGrid1", DataControlKind::Grid, 240, 960, 6015, 7575, {}, false},
    {"Label1", DataControlKind::Label, 3600, 8640, 2970, 375, {}, true},
}};
// The clock label moves this far down when the window loads.
inline constexpr int kClockDropTwips = 80;

// Toolbar keys, in their order on the toolbar.
inline constexpr std::array<std::string_view, 4> kToolbarKeys{"new", "save", "to_xls", "print"};

// The grid's five columns: header texts and widths in twips (the last one
// takes what is left).
inline constexpr std::array<std::string_view, 5> kGridHeaders{"NO.", "FUN", "DATA", "UNIT", "TIME"};
inline constexpr std::array<int, 5> kGridColumnTwips{735, 1230, 1035, 735, 2010};

class DataForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 438; // pixels
    static constexpr int kHeight = 600;
    static constexpr int kLeft = 500; // place in the main window's client area
    static constexpr int kTop = 40;
    static constexpr int kClockIntervalMs = 1000;

    // `clock` gives the clock label its texts and outlives the window.
    explicit DataForm(const StampClock &clock, QWidget *parent = nullptr);
    // The SVG pictures the window draws as it is made (SvgPrerendering can draw them beforehand).
    static std::vector<SvgPicture> artwork();

    DataGrid &grid() const { return *m_grid; } // MSFlexGrid1
    KeyToolbar &toolbar() const { return *m_toolbar; }

    // Label4: the record counter.
    void setRecordCount(std::int32_t count);
    QString recordCountText() const;

    // Label1: the clock's text, date and time.
    QString clockText() const;
    // The clock tick (Timer1).
    void Timer1_Timer();
    QTimer &clockTimer() const { return *m_timer1; }

    // The grid as after the load and every clearing: Clear, 2 rows, 5
    // columns and the header texts.
    void resetGrid();

signals:
    // A toolbar key was clicked: "new", "save", "to_xls" or "print".
    void Toolbar1_ButtonClick(const QString &key);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int px(int twipsX) const;
    int py(int twipsY) const;

    const StampClock &m_clock;
    QPixmap m_background;
    KeyToolbar *m_toolbar = nullptr;
    DataGrid *m_grid = nullptr;
    QLabel *m_label4 = nullptr;
    QLabel *m_label1 = nullptr;
    QTimer *m_timer1 = nullptr;
};

} // namespace ampertrace
