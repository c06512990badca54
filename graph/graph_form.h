// GraphForm: the graph window. It draws the current page large, with a scale
// box and zoom buttons kept in step with the panel's, five paging buttons, a
// pointer readout and a "Print" button for the printed graph report.
#pragma once

#include "chart/scale_box.h"
#include "graph/print_graph_report.h"
#include "log/chart_view.h"
#include "log/log_state.h"

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

namespace ampertrace
{

class GraphChart;
class PageOperations;

class GraphForm : public QWidget, public ChartView
{
    Q_OBJECT
public:
    // What the window needs from elsewhere; the program fills it in.
    struct Links {
        // Copies the text into the panel's scale box and runs its Combo1_Clicktwo.
        std::function<void(const QString &)> applyPanelScale;
        // The data window's clock caption for the printed report.
        std::function<QString()> clockText;
        // Prints the report; left empty, on the system's default printer with
        // "printer error!" in a message box on failure.
        std::function<void(const GraphReportTexts &, const GraphPointsFill &)> print;
    };

    // `state` and `pages` outlive the window. It registers its chart as the
    // graph chart of `pages` and removes it again when destroyed.
    GraphForm(LogState &state, PageOperations &pages, QWidget *parent = nullptr);
    ~GraphForm() override;

    void setLinks(Links links);

    // Opening from the panel's Image1: show and raise, take the panel's scale
    // text, chartRange and the 16 Y-axis labels (X labels stay as they are).
    void openWithScale(const QString &panelScaleText);

    // Scale box. Combo1_Click applies its text here and passes it to the panel;
    // Combo1_Clicktwo applies it here only. A positive whole number is taken;
    // any other text is refused and the box shows the scale in force again.
    QString scaleText() const;
    void setScaleText(const QString &text);
    void Combo1_Click();
    void Combo1_Clicktwo();

    // Command1 "Print": the printed graph report.
    void Command1_Click();

    // What the printed report shows: the axis captions as the window shows them
    // (Y top to bottom with Label6) and the clock text.
    GraphReportTexts reportTexts() const;

    // ChartView: the graph chart.
    void setPageLabels(std::int32_t pageFirst) override;
    void repaintChart() override;
    bool isChartShown() const override;

    // Computes the chart's points now and redraws it.
    void Picture1_Paint();

    GraphChart *chart() const { return m_chart; }

private:
    template <typename T> T *child(const QString &name) const;
    void setYAxisLabels(std::int32_t chartRange);

    LogState &m_state;
    PageOperations &m_pages;
    Links m_links;
    QComboBox *m_combo1 = nullptr;
    std::unique_ptr<ScaleBox> m_scaleBox;
    std::array<QLabel *, 17> m_label8{}; // element 8 is the "Y:" caption
    QLabel *m_label6 = nullptr;
    std::array<QLabel *, 3> m_numlabel1{};
    GraphChart *m_chart = nullptr;
};

} // namespace ampertrace
