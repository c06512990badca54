/*
 * Builds the meter panel from the shared control table, keeps typed pointers to its controls and
 * writes decoded readings, page labels and scale changes onto them. The constructor runs in a
 * fixed order: the table's controls are made, then looked up by name, then the scale box, the
 * trend chart and the button links are set up, each needing pointers found before. Readings come
 * in through applyReading, which sets the function and unit captions and hands the rest to
 * showReading. Scale changes flow from the ScaleBox to the Y-axis numbers and the chart, and to
 * the graph window through GraphWindowLink; page buttons call PageOperations, which drives the
 * chart through the ChartView methods.
 */
#include "panel/show_form.h"

#include "chart/chart_math.h"
#include "decoder/bar_scale.h"
#include "decoder/function_code.h"
#include "log/page_operations.h"
#include "panel/artwork.h"
#include "panel/panel_layout.h"
#include "panel/trend_chart.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/qt_text.h"
#include "platform/widgets/shape_controls.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>

namespace ampertrace
{

namespace
{

std::string decimalSeparator()
{
    // Uses the default locale's separator, so the Y-axis numbers and the bar scale texts follow
    // the system's number format.
    return QLocale().decimalPoint().toStdString();
}

} // namespace

ShowForm::ShowForm(LogState &state, PageOperations &pages, QWidget *parent)
    : QWidget(parent), m_state(state), m_pages(pages), m_face(svgPixmap(kMeterFaceArt))
{
    setObjectName(QStringLiteral("ShowForm"));
    setFixedSize(kWidth, kHeight);
    // The labels are transparent: every text sits on the face picture.
    setAttribute(Qt::WA_OpaquePaintEvent);

    // Order matters: findControls needs the made controls, the scale box needs Combo1, and the
    // chart needs Picture1Border and the readout labels. connectButtons needs both of those, and
    // only then is the chart registered with pages and drawn for the first time.
    createControls(panelLayout(), this);
    findControls();
    setUpScaleBox();
    setUpChart();
    connectButtons();

    m_pages.setPanelChart(this);
    Picture1_Paint();
}

std::vector<SvgPicture> ShowForm::artwork()
{
    // The face comes first, then each control's plain, hot and pressed faces in table order.
    std::vector<SvgPicture> pictures = svgPictures({kMeterFaceArt});
    for (const ControlSpec &spec : panelLayout())
        for (const SvgPicture &picture : svgPictures({spec.face, spec.hotFace, spec.pressedFace}))
            pictures.push_back(picture);
    return pictures;
}

ShowForm::~ShowForm()
{
    // The scale box reports nothing more while the panel goes.
    m_scaleBox.reset();
    // Unregistering keeps pages from calling setPageLabels or repaintChart on a panel that is
    // being destroyed.
    m_pages.setPanelChart(nullptr);
}

template <typename T> T *ShowForm::child(const QString &name) const
{
    // Only direct children are searched, as createControls is given the panel itself as parent; a
    // missing name trips the assertion in debug builds.
    T *found = findChild<T *>(name, Qt::FindDirectChildrenOnly);
    Q_ASSERT_X(found != nullptr, "ShowForm", "a control of the layout table is missing");
    return found;
}

void ShowForm::findControls()
{
    const auto label = [this](const char *name) { return child<QLabel>(QLatin1String(name)); };
    m_label2 = label("Label2");
    m_rangelabel = label("rangelabel");
    m_label1 = label("Label1");
    m_label18 = label("Label18");
    m_label19 = label("Label19");
    m_label20 = label("Label20");
    m_label21 = label("Label21");
    m_label22 = label("Label22");
    m_label23 = label("Label23");
    m_label24 = label("Label24");
    m_label16 = label("Label16");
    m_label17 = label("Label17");
    m_picture7 = label("Picture7");
    m_picture8 = label("Picture8");
    m_label4 = label("Label4");
    // Taken right after the lookup, before setReadoutColour can change it, so a later invalid
    // colour restores the layout's one.
    m_faceReadoutColour = m_label4->palette().color(QPalette::WindowText);
    m_label3 = label("Label3");
    m_label5 = label("Label5");
    // Indexed controls are found as name_index, e.g. Lineshow_0 to Lineshow_40.
    for (std::size_t i = 0; i < m_lineshow.size(); ++i)
        m_lineshow[i] = child<LineControl>(QStringLiteral("Lineshow_%1").arg(i));
    m_lineHH = child<LineControl>(QStringLiteral("LineHH"));
    for (std::size_t i = 0; i < m_labelline.size(); ++i)
        m_labelline[i] = child<QLabel>(QStringLiteral("labelline_%1").arg(i));
    for (std::size_t i = 0; i < m_shapeline.size(); ++i)
        m_shapeline[i] = child<QWidget>(QStringLiteral("Shapeline_%1").arg(i));
    m_label10 = label("Label10");
    m_label11 = label("Label11");
    m_textMIN = child<QLineEdit>(QStringLiteral("TextMIN"));
    m_textMAX = child<QLineEdit>(QStringLiteral("TextMAX"));
    m_command1 = child<QPushButton>(QStringLiteral("Command1"));
    m_combo1 = child<QComboBox>(QStringLiteral("Combo1"));
    for (std::size_t i = 0; i < m_label8.size(); ++i)
        m_label8[i] = child<QLabel>(QStringLiteral("Label8_%1").arg(i));
    m_label6 = label("Label6");
    for (std::size_t i = 0; i < m_label7.size(); ++i)
        m_label7[i] = child<QLabel>(QStringLiteral("Label7_%1").arg(i));
    m_picture1Border = child<QFrame>(QStringLiteral("Picture1Border"));
    m_label14 = label("Label14");
    m_label15 = label("Label15");
}

void ShowForm::setUpScaleBox()
{
    // The first action is Combo1_Click; the second receives a new range, relabels the Y axis and
    // repaints. Both capture this, which is why the destructor drops the box first.
    m_scaleBox = std::make_unique<ScaleBox>(*m_combo1, m_state.chartRange,
                                            QString::number(m_state.chartRange),
                                            ScaleBox::Actions{[this] { Combo1_Click(); },
                                                              [this](std::int32_t range) {
                                                                  setYAxisLabels(range);
                                                                  repaintChart();
                                                              }});
    // The numbers for the starting range are set here directly.
    setYAxisLabels(m_state.chartRange);
}

void ShowForm::setUpChart()
{
    // The chart fills the inside of its box's sunken single border.
    const QSize box = m_picture1Border->size();
    m_chart = new TrendChart(m_state, m_picture1Border);
    // The chart is inset by one pixel on each side: a 200 x 100 box gives a chart at (1, 1) sized
    // 198 x 98.
    m_chart->setGeometry(1, 1, box.width() - 2, box.height() - 2);
    m_chart->setReadoutLabels(m_label14, m_label15);
}

void ShowForm::connectButtons()
{
    const auto button = [this](const char *name) {
        return child<PictureButton>(QLatin1String(name));
    };
    // Each button is found by its table name; with this as the context object, a link is dropped
    // when the panel is destroyed.
    const auto onClick = [this, &button](const char *name, auto action) {
        connect(button(name), &PictureButton::clicked, this, action);
    };
    onClick("Picture2", [this] { m_pages.goFirstPage(PageCaller::Panel); });
    onClick("Picture3", [this] { m_pages.goPreviousPage(PageCaller::Panel); });
    onClick("Picture4", [this] { m_pages.goNewestPage(PageCaller::Panel); });
    onClick("Picture5", [this] { m_pages.goNextPage(PageCaller::Panel); });
    onClick("Picture6", [this] { m_pages.goNewestPage(PageCaller::Panel); });
    onClick("Image1", [this] {
        // open may be left empty in the link, so it is tested before the call.
        if (m_graph.open)
            m_graph.open();
    });
    // true zooms in and false zooms out, matching the Image2 and Image3 faces.
    onClick("Image2", [this] { m_scaleBox->zoom(true); });
    onClick("Image3", [this] { m_scaleBox->zoom(false); });
    connect(m_command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

void ShowForm::setYAxisLabels(std::int32_t chartRange)
{
    const std::vector<std::string> texts = yAxisLabels(kPanelChart, chartRange, decimalSeparator());
    // Texts go to Label8 from index 0 upward, one per text.
    for (std::size_t i = 0; i < texts.size(); ++i)
        m_label8[i]->setText(QString::fromStdString(texts[i]));
}

void ShowForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Draws the face over the whole panel; rect() equals the face's size, so nothing is scaled.
    painter.drawPixmap(rect(), m_face);
}

void ShowForm::applyReading(const Reading &reading)
{
    // Texts the reading leaves unset keep the captions as they were.
    if (reading.functionText)
        m_label2->setText(fromView(*reading.functionText));
    if (reading.unitText)
        m_label3->setText(fromView(*reading.unitText));
    showReading(reading);
}

void ShowForm::applyReading(const Reading &reading, const DataRecord &record)
{
    // Here the record's texts are used whatever the reading carries.
    m_label2->setText(QString::fromStdString(record.function));
    m_label3->setText(QString::fromStdString(record.unit));
    showReading(reading);
}

void ShowForm::showReading(const Reading &reading)
{
    m_label4->setText(QString::fromStdString(reading.valueText));
    if (reading.rangeText)
        m_rangelabel->setText(fromView(*reading.rangeText));

    m_label20->setVisible(reading.maxFlag);
    m_label21->setVisible(reading.minFlag);
    m_label22->setVisible(reading.relFlag);
    m_label23->setVisible(reading.pmaxFlag);
    m_label24->setVisible(reading.pminFlag);
    m_label16->setVisible(reading.dcFlag);
    m_label17->setVisible(reading.acFlag);
    m_label18->setVisible(reading.autoFlag);
    m_label19->setVisible(reading.holdFlag);

    m_picture8->setVisible(isFunction(reading.functionCode, FunctionCode::Continuity));
    m_picture7->setVisible(isFunction(reading.functionCode, FunctionCode::Diode));

    // The full scale gives the four texts for scale labels 1 to 4, while label 0 keeps its "0". A
    // label is resized only when its text changes, because it was made without a size and must fit
    // its new text.
    const std::array<std::string, 4> scale = barScaleTexts(reading.fullScale, decimalSeparator());
    for (std::size_t i = 0; i < scale.size(); ++i) {
        QLabel *label = m_labelline[i + 1];
        const QString text = QString::fromStdString(scale[i]);
        if (label->text() != text) {
            label->setText(text);
            label->adjustSize();
        }
    }

    m_lineHH->setVisible(reading.value < 0);

    // With no bar value the segments keep their last state; otherwise the segments below lit are
    // shown, e.g. lit = 12 shows 0 to 11 and hides 12 to 40.
    if (reading.barLit) {
        const int lit = *reading.barLit;
        for (int i = 0; i < static_cast<int>(m_lineshow.size()); ++i)
            m_lineshow[static_cast<std::size_t>(i)]->setVisible(i < lit);
    }
}

void ShowForm::showOnline()
{
    // All 41 segments are shown here; the next showReading narrows them to the lit count.
    m_label5->hide();
    for (QWidget *control : std::initializer_list<QWidget *>{
             m_label2, m_rangelabel, m_label3, m_label4, m_label10, m_label11, m_textMAX, m_textMIN,
             m_label1, m_label16, m_command1})
        control->show();
    for (QLabel *label : m_labelline)
        label->show();
    for (QWidget *dot : m_shapeline)
        dot->show();
    for (LineControl *segment : m_lineshow)
        segment->show();
}

void ShowForm::showOffline()
{
    m_label5->show();
    for (QWidget *control : std::initializer_list<QWidget *>{
             m_label2, m_rangelabel, m_label1, m_label16, m_label3, m_label4, m_lineHH})
        control->hide();
    for (QLabel *label : m_labelline)
        label->hide();
    for (QWidget *dot : m_shapeline)
        dot->hide();
    for (LineControl *segment : m_lineshow)
        segment->hide();
}

void ShowForm::setReadoutColour(const QColor &colour)
{
    QPalette palette = m_label4->palette();
    palette.setColor(QPalette::WindowText, colour.isValid() ? colour : m_faceReadoutColour);
    m_label4->setPalette(palette);
}

QColor ShowForm::readoutColour() const
{
    return m_label4->palette().color(QPalette::WindowText);
}

QString ShowForm::functionCaption() const
{
    return m_label2->text();
}

QString ShowForm::unitCaption() const
{
    return m_label3->text();
}

void ShowForm::setMinText(const QString &text)
{
    m_textMIN->setText(text);
}

void ShowForm::setMaxText(const QString &text)
{
    m_textMAX->setText(text);
}

void ShowForm::Command1_Click()
{
    // The boxes and the state are reset together, so the texts shown match varmax and varmin.
    m_textMAX->setText(QStringLiteral("0"));
    m_textMIN->setText(QStringLiteral("0"));
    m_state.varmax = kExtremeNotSet;
    m_state.varmin = kExtremeNotSet;
}

QString ShowForm::scaleText() const
{
    return m_scaleBox->text();
}

void ShowForm::setScaleText(const QString &text)
{
    m_scaleBox->show(text);
}

void ShowForm::Combo1_Clicktwo()
{
    m_scaleBox->take();
}

void ShowForm::Combo1_Click()
{
    // A refused text stops here, so the graph window never receives it.
    if (!m_scaleBox->take())
        return;
    // Both functions are tested before use, since either may be empty; isShown is called only when
    // both exist.
    if (m_graph.isShown && m_graph.applyScale && m_graph.isShown())
        m_graph.applyScale(m_scaleBox->text());
}

void ShowForm::setGraphWindowLink(GraphWindowLink link)
{
    m_graph = std::move(link);
}

void ShowForm::setPageLabels(std::int32_t pageFirst)
{
    m_label7[0]->setText(QString::number(pageFirst));
    // For pageFirst = 1 the texts are 1, kPageSize/2 and kPageSize.
    m_label7[1]->setText(QString::number(pageFirst + kPageSize / 2 - 1));
    m_label7[2]->setText(QString::number(pageFirst + kPageSize - 1));
}

void ShowForm::repaintChart()
{
    m_chart->repaintChart();
}

bool ShowForm::isChartShown() const
{
    // The chart is a child of the panel, so the panel's visibility stands for the chart's.
    return isVisible();
}

void ShowForm::Picture1_Paint()
{
    // Delegates to the chart, which computes its points from the shared state.
    m_chart->Picture1_Paint();
}

} // namespace ampertrace
