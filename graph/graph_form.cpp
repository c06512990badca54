#include "graph/graph_form.h"

#include "chart/chart_math.h"
#include "graph/graph_chart.h"
#include "graph/graph_layout.h"
#include "graph/print_graph_report_default.h"
#include "log/page_operations.h"
#include "platform/clock/locale_clock.h"
#include "platform/printer/qt_printer.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/twips.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>

namespace ampertrace
{

namespace
{

const QColor kSilver(192, 192, 192);

std::string decimalSeparator()
{
    return QLocale().decimalPoint().toStdString();
}

QString stampText(const StampText &stamp)
{
    return QString::fromStdString(stamp.date) + QLatin1Char(' ') +
           QString::fromStdString(stamp.time);
}

} // namespace

GraphForm::GraphForm(LogState &state, PageOperations &pages, QWidget *parent)
    : QWidget(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_state(state), m_pages(pages)
{
    setObjectName(QStringLiteral("GraphForm"));
    setWindowTitle(QStringLiteral("Graph"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(twipsToPixels(kGraphWindowWidth, logicalDpiX()),
                 twipsToPixels(kGraphWindowHeight, logicalDpiY()));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, kSilver);
    setPalette(background);

    createControls(graphLayout(), this);
    m_chart = new GraphChart(m_state, this);
    m_chart->setGeometry(twipsRect(kGraphChartBox, logicalDpiX(), logicalDpiY()));

    m_combo1 = child<QComboBox>(QStringLiteral("Combo1"));
    for (std::size_t k = 0; k < m_label8.size(); ++k)
        m_label8[k] = child<QLabel>(QStringLiteral("Label8_%1").arg(k));
    m_label6 = child<QLabel>(QStringLiteral("Label6"));
    for (std::size_t i = 0; i < m_numlabel1.size(); ++i)
        m_numlabel1[i] = child<QLabel>(QStringLiteral("numlabel1_%1").arg(i));

    // Window load: the list; the box says "400" until the window is opened.
    m_scaleBox = std::make_unique<ScaleBox>(*m_combo1, m_state.chartRange, QStringLiteral("400"),
                                            ScaleBox::Actions{[this] { Combo1_Click(); },
                                                              [this](std::int32_t range) {
                                                                  setYAxisLabels(range);
                                                                  repaintChart();
                                                              }});

    const auto onClick = [this](const char *name, auto action) {
        connect(child<PictureButton>(QLatin1String(name)), &PictureButton::clicked, this, action);
    };
    onClick("imgbtnfirst", [this] { m_pages.goFirstPage(PageCaller::GraphWindow); });
    onClick("imgbtnleft", [this] { m_pages.goPreviousPage(PageCaller::GraphWindow); });
    onClick("imgbtncenter", [this] { m_pages.goNewestPage(PageCaller::GraphWindow); });
    onClick("imgbtnright", [this] { m_pages.goNextPage(PageCaller::GraphWindow); });
    onClick("imgbtnend", [this] { m_pages.goNewestPage(PageCaller::GraphWindow); });
    onClick("Image2", [this] { m_scaleBox->zoom(true); });
    onClick("Image3", [this] { m_scaleBox->zoom(false); });
    connect(child<QPushButton>(QStringLiteral("Command1")), &QPushButton::clicked, this,
            [this] { Command1_Click(); });

    m_pages.setGraphChart(this);
}

GraphForm::~GraphForm()
{
    // The scale box reports nothing more while the window goes.
    m_scaleBox.reset();
    m_pages.setGraphChart(nullptr);
}

template <typename T> T *GraphForm::child(const QString &name) const
{
    T *found = findChild<T *>(name, Qt::FindDirectChildrenOnly);
    Q_ASSERT_X(found != nullptr, "GraphForm", "a control of the layout table is missing");
    return found;
}

void GraphForm::setLinks(Links links)
{
    m_links = std::move(links);
}

void GraphForm::openWithScale(const QString &panelScaleText)
{
    const bool firstShow = !isVisible() && !testAttribute(Qt::WA_WState_ExplicitShowHide);
    if (firstShow) {
        // Centred on the screen when first shown.
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(0, 0), size());
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    show();
    raise();
    activateWindow();
    // The panel's scale is always one it has taken, so it is taken here too; X labels stay.
    if (const auto range = m_scaleBox->showInForce(panelScaleText))
        setYAxisLabels(*range);
}

QString GraphForm::scaleText() const
{
    return m_scaleBox->text();
}

void GraphForm::setScaleText(const QString &text)
{
    m_scaleBox->show(text);
}

void GraphForm::setYAxisLabels(std::int32_t chartRange)
{
    const std::vector<std::string> texts = yAxisLabels(kGraphChart, chartRange, decimalSeparator());
    // Label8(0) to Label8(7), then Label8(9) to Label8(16): element 8 is "Y:".
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::size_t k = i < 8 ? i : i + 1;
        m_label8[k]->setText(QString::fromStdString(texts[i]));
    }
}

void GraphForm::Combo1_Clicktwo()
{
    m_scaleBox->take();
}

void GraphForm::Combo1_Click()
{
    if (!m_scaleBox->take())
        return;
    if (m_links.applyPanelScale)
        m_links.applyPanelScale(m_scaleBox->text());
}

void GraphForm::Command1_Click()
{
    // No resyncLink afterwards: reception goes on as usual.
    const GraphReportTexts texts = reportTexts();
    const GraphPointsFill fill = [this](PlotPoints &points) {
        return fillPlotPoints(m_state, kGraphChart, points);
    };
    if (m_links.print)
        m_links.print(texts, fill);
    else
        PrintGraphReportOnDefaultPrinter(texts, fill, messageBoxErrorSink(this));
}

GraphReportTexts GraphForm::reportTexts() const
{
    GraphReportTexts texts;
    for (std::size_t k = 0; k < texts.yLabels.size(); ++k)
        texts.yLabels[k] = (k == 8 ? m_label6 : m_label8[k])->text().toStdString();
    for (std::size_t i = 0; i < texts.xLabels.size(); ++i)
        texts.xLabels[i] = m_numlabel1[i]->text().toStdString();
    const QString clock = m_links.clockText ? m_links.clockText() : stampText(LocaleClock().now());
    texts.clockText = clock.toStdString();
    return texts;
}

void GraphForm::setPageLabels(std::int32_t pageFirst)
{
    m_numlabel1[0]->setText(QString::number(pageFirst));
    m_numlabel1[1]->setText(QString::number(pageFirst + kPageSize / 2 - 1));
    m_numlabel1[2]->setText(QString::number(pageFirst + kPageSize - 1));
}

void GraphForm::repaintChart()
{
    m_chart->Picture1_Paint();
}

bool GraphForm::isChartShown() const
{
    return isVisible();
}

void GraphForm::Picture1_Paint()
{
    m_chart->Picture1_Paint();
}

} // namespace ampertrace
