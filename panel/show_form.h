// ShowForm: the live meter panel. It imitates the meter's display (readout,
// function, range and unit, indicators, bar graph), keeps the MIN and MAX
// boxes with their RESET button and carries the trend chart of the current page.
#pragma once

#include "chart/scale_box.h"
#include "decoder/reading.h"
#include "log/chart_view.h"
#include "log/data_record.h"
#include "log/log_state.h"
#include "panel/artwork.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ampertrace
{

class PictureButton;
class LineControl;
class PageOperations;
class TrendChart;

class ShowForm : public QWidget, public ChartView
{
    Q_OBJECT
public:
    // What the panel needs of the graph window; the main window fills it in.
    // Any member may be left empty (then the graph window counts as not shown).
    struct GraphWindowLink {
        std::function<bool()> isShown;                   // graph window currently shown
        std::function<void(const QString &)> applyScale; // copy the text into its scale
                                                         // box and run its Combo1_Clicktwo
        std::function<void()> open;                      // the graph window button
    };

    static constexpr int kWidth = kMeterFaceArt.width; // pixels: the size of its face picture
    static constexpr int kHeight = kMeterFaceArt.height;

    // `state` and `pages` outlive the panel. The panel registers its chart as
    // the panel chart of `pages` and removes it again when destroyed.
    ShowForm(LogState &state, PageOperations &pages, QWidget *parent = nullptr);
    // The SVG pictures the panel draws as it is made (SvgPrerendering can draw them beforehand).
    static std::vector<SvgPicture> artwork();
    ~ShowForm() override;

    // Writes one decoded reading onto the panel; a function or unit text the
    // frame leaves unset keeps the one shown.
    void applyReading(const Reading &reading);
    // The same with the function and unit texts of the record made from it.
    void applyReading(const Reading &reading, const DataRecord &record);

    // The look switch: readout and bar shown (online) or the large OFFLINE.
    void showOnline();
    void showOffline();

    // The colour of the readout's digits (Label4); an invalid colour gives
    // it back the face's own.
    void setReadoutColour(const QColor &colour);
    QColor readoutColour() const;

    // Texts the recording pipeline takes back from the panel and writes to it.
    QString functionCaption() const; // Label2
    QString unitCaption() const;     // Label3
    void setMinText(const QString &text);
    void setMaxText(const QString &text);

    // RESET: both boxes "0", varmax and varmin back to "not set".
    void Command1_Click();

    // Scale box. Combo1_Click applies its text here and passes it to the graph
    // window when that is shown; Combo1_Clicktwo applies it here only (the
    // graph window calls it after its own scale change). A positive whole
    // number is taken; any other text is refused and the box shows the
    // current scale again.
    QString scaleText() const;
    void setScaleText(const QString &text);
    void Combo1_Click();
    void Combo1_Clicktwo();

    void setGraphWindowLink(GraphWindowLink link);

    // ChartView: the trend chart.
    void setPageLabels(std::int32_t pageFirst) override;
    void repaintChart() override;
    bool isChartShown() const override;

    // Computes the trend chart's points now and redraws it.
    void Picture1_Paint();

    TrendChart *trendChart() const { return m_chart; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The reading on the panel, but for its function and unit texts.
    void showReading(const Reading &reading);
    template <typename T> T *child(const QString &name) const;
    void findControls();
    void setUpScaleBox();
    void setUpChart();
    void connectButtons();
    void setYAxisLabels(std::int32_t chartRange);

    LogState &m_state;
    PageOperations &m_pages;
    GraphWindowLink m_graph;
    QPixmap m_face;

    QLabel *m_label4 = nullptr;
    QColor m_faceReadoutColour; // Label4's colour in the layout
    QLabel *m_label5 = nullptr;
    QLabel *m_label2 = nullptr;
    QLabel *m_rangelabel = nullptr;
    QLabel *m_label3 = nullptr;
    QLabel *m_label1 = nullptr;
    QLabel *m_label16 = nullptr, *m_label17 = nullptr, *m_label18 = nullptr, *m_label19 = nullptr,
           *m_label20 = nullptr, *m_label21 = nullptr, *m_label22 = nullptr, *m_label23 = nullptr,
           *m_label24 = nullptr;
    QLabel *m_picture7 = nullptr;
    QLabel *m_picture8 = nullptr;
    std::array<LineControl *, 41> m_lineshow{};
    LineControl *m_lineHH = nullptr;
    std::array<QLabel *, 5> m_labelline{};
    std::array<QWidget *, 4> m_shapeline{};
    QLabel *m_label10 = nullptr;
    QLabel *m_label11 = nullptr;
    QLineEdit *m_textMIN = nullptr;
    QLineEdit *m_textMAX = nullptr;
    QPushButton *m_command1 = nullptr;

    QComboBox *m_combo1 = nullptr;
    std::unique_ptr<ScaleBox> m_scaleBox;
    std::array<QLabel *, 9> m_label8{};
    QLabel *m_label6 = nullptr;
    std::array<QLabel *, 3> m_label7{};
    QFrame *m_picture1Border = nullptr;
    TrendChart *m_chart = nullptr;
    QLabel *m_label14 = nullptr;
    QLabel *m_label15 = nullptr;
};

} // namespace ampertrace
