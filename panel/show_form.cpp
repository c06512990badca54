#include "show_form.h"

#include "artwork.h"
#include "bar_scale.h"
#include "chart_math.h"
#include "font_map.h"
#include "hand_cursor.h"
#include "page_operations.h"
#include "panel_controls.h"
#include "picture_button.h"
#include "trend_chart.h"
#include "twips.h"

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

const QColor kYellow(255, 255, 0);
const QColor kDarkRed(192, 0, 0);
const QColor kWindowText(Qt::black);

constexpr double kSmallPoints = 8.25;  // axis numbers, text boxes, list
constexpr double kNormalPoints = 9.75; // captions
const QString kSansSerif = QStringLiteral("MS Sans Serif");

QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string decimalSeparator()
{
    return QLocale().decimalPoint().toStdString();
}

// Shows `text` in the scale box, selecting the list entry when there is one.
void showScale(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text);
    if (index >= 0)
        combo->setCurrentIndex(index);
    else
        combo->setEditText(text);
}

} // namespace

ShowForm::ShowForm(LogState &state, PageOperations &pages, QWidget *parent)
    : QWidget(parent), m_state(state), m_pages(pages), m_face(artworkPixmap(Artwork::MeterFace))
{
    setObjectName(QStringLiteral("ShowForm"));
    setFixedSize(kWidth, kHeight);
    // The labels are transparent: every text sits on the face picture.
    setAttribute(Qt::WA_OpaquePaintEvent);

    buildReadout();
    buildBarGraph();
    buildMinMax();
    buildChartArea();

    m_pages.setPanelChart(this);
    Picture1_Paint();
}

ShowForm::~ShowForm()
{
    m_pages.setPanelChart(nullptr);
}

int ShowForm::px(int twipsX) const
{
    return twipsToPixels(twipsX, logicalDpiX());
}

int ShowForm::py(int twipsY) const
{
    return twipsToPixels(twipsY, logicalDpiY());
}

QRect ShowForm::twipsRect(int left, int top, int width, int height) const
{
    return {px(left), py(top), px(width), py(height)};
}

// A label at a place in twips; without a size it is sized to its text.
QLabel *ShowForm::addLabel(const char *name, const QString &text, const QFont &font,
                           const QColor &color, Qt::Alignment alignment, int left, int top,
                           int width, int height)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAlignment(alignment | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    if (width < 0) {
        label->move(px(left), py(top));
        label->adjustSize();
    } else {
        label->setGeometry(twipsRect(left, top, width, height));
    }
    return label;
}

void ShowForm::buildReadout()
{
    const QFont caption = designFont(kSansSerif, kNormalPoints);
    const QFont captionBold = designFont(kSansSerif, kNormalPoints, true);

    m_label2 = addLabel("Label2", {}, caption, kYellow, Qt::AlignLeft, 0, 360, 4455, 255);
    m_label2->hide();
    m_rangelabel = addLabel("rangelabel", {}, caption, kYellow, Qt::AlignLeft, 0, 3120, 3375, 255);
    m_label1 = addLabel("Label1", {}, caption, kWindowText, Qt::AlignLeft, 1440, 765, 855, 255);

    // The status indicators: white on a black box, sized to their text.
    const auto indicator = [&](const char *name, const char *text, int left, int top) {
        QLabel *label =
            addLabel(name, QLatin1String(text), captionBold, Qt::white, Qt::AlignLeft, left, top);
        label->setAutoFillBackground(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, Qt::black);
        label->setPalette(palette);
        label->hide();
        return label;
    };
    m_label18 = indicator("Label18", "AUTO", 600, 720);
    m_label19 = indicator("Label19", "HOLD", 2520, 720);
    m_label20 = indicator("Label20", "MAX", 3240, 720);
    m_label21 = indicator("Label21", "MIN", 3840, 720);
    m_label22 = indicator("Label22", "REL", 4320, 720);
    m_label23 = indicator("Label23", "Pmax", 4920, 720);
    m_label24 = indicator("Label24", "Pmin", 5640, 720);
    m_label16 = indicator("Label16", "DC", 240, 1200);
    m_label17 = indicator("Label17", "AC", 240, 1800);

    const auto symbol = [&](const char *name, Artwork art, int left) {
        auto *picture = new QLabel(this);
        picture->setObjectName(QLatin1String(name));
        picture->setGeometry(twipsRect(left, 720, 495, 255));
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        picture->setPixmap(artworkPixmap(art));
        picture->hide();
        return picture;
    };
    m_picture7 = symbol("Picture7", Artwork::Diode, 1320);
    m_picture8 = symbol("Picture8", Artwork::Continuity, 1920);

    m_label4 = addLabel("Label4", QStringLiteral("0.0000"), designFont(QStringLiteral("Arial"), 72),
                        kWindowText, Qt::AlignHCenter, 240, 840, 6615, 1455);
    m_label4->hide();
    m_label3 = addLabel("Label3", QStringLiteral("UNIT"), captionBold, kWindowText, Qt::AlignLeft,
                        6480, 1680, 1335, 255);
    m_label3->hide();
    m_label5 = addLabel("Label5", QStringLiteral("OFFLINE"),
                        designFont(QStringLiteral("Franklin Gothic Book"), 72, true), kDarkRed,
                        Qt::AlignLeft, 960, 720, 5535, 1695);
}

void ShowForm::buildBarGraph()
{
    for (int i = 0; i < 41; ++i) {
        auto *segment = new LineControl(kWindowText, LineControl::Style::Solid, this);
        segment->setObjectName(QStringLiteral("Lineshow_%1").arg(i));
        const int bottom = i % 10 == 0 ? 2760 : (i % 5 == 0 ? 2700 : 2640);
        const int top = py(2520);
        segment->setGeometry(px(1080 + 120 * i), top, 2, py(bottom) - top);
        segment->hide();
        m_lineshow[static_cast<std::size_t>(i)] = segment;
    }

    m_lineHH = new LineControl(kWindowText, LineControl::Style::Solid, this);
    m_lineHH->setObjectName(QStringLiteral("LineHH"));
    m_lineHH->setGeometry(px(750), py(2600), px(960) - px(750), 2);
    m_lineHH->hide();

    const QFont small = designFont(kSansSerif, kSmallPoints);
    const int lefts[5] = {1035, 2220, 3420, 4605, 5805};
    const char *texts[5] = {"0", "10", "20", "30", "40"};
    for (std::size_t i = 0; i < m_labelline.size(); ++i) {
        const QByteArray name = "labelline_" + QByteArray::number(static_cast<int>(i));
        m_labelline[i] = addLabel(name.constData(), QLatin1String(texts[i]), small, kWindowText,
                                  Qt::AlignLeft, lefts[i], 2880);
        m_labelline[i]->hide();
    }

    const int dotLefts[4] = {1665, 2865, 4065, 5265};
    for (std::size_t i = 0; i < m_shapeline.size(); ++i) {
        auto *dot = new DotShape(px(60), kWindowText, this);
        dot->setObjectName(QStringLiteral("Shapeline_%1").arg(i));
        dot->setGeometry(twipsRect(dotLefts[i], 2880, 60, 255));
        dot->hide();
        m_shapeline[i] = dot;
    }
}

void ShowForm::buildMinMax()
{
    const QFont caption = designFont(kSansSerif, kNormalPoints);
    const QFont small = designFont(kSansSerif, kSmallPoints);

    m_label10 =
        addLabel("Label10", QStringLiteral("MIN:"), caption, kWindowText, Qt::AlignLeft, 480, 3645);
    m_textMIN = new QLineEdit(QStringLiteral("0"), this);
    m_textMIN->setObjectName(QStringLiteral("TextMIN"));
    m_textMIN->setFont(small);
    m_textMIN->setGeometry(twipsRect(960, 3600, 1695, 285));

    m_label11 = addLabel("Label11", QStringLiteral("MAX:"), caption, kWindowText, Qt::AlignLeft,
                         2760, 3645);
    m_textMAX = new QLineEdit(QStringLiteral("0"), this);
    m_textMAX->setObjectName(QStringLiteral("TextMAX"));
    m_textMAX->setFont(small);
    m_textMAX->setGeometry(twipsRect(3240, 3600, 1695, 285));

    m_command1 = new QPushButton(QStringLiteral("RESET"), this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command1->setFont(designFont(QStringLiteral("MS Serif"), kNormalPoints));
    m_command1->setGeometry(twipsRect(5040, 3600, 975, 300));
    connect(m_command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

void ShowForm::buildChartArea()
{
    const QFont caption = designFont(kSansSerif, kNormalPoints);
    const QFont axisBold = designFont(kSansSerif, kSmallPoints, true);
    const QCursor hand = handCursor();

    // Scale list and its caption.
    m_label8[8] =
        addLabel("Label8_8", QStringLiteral("Y:"), designFont(kSansSerif, kNormalPoints, true),
                 kWindowText, Qt::AlignLeft, 240, 3960, 255, 255);
    m_combo1 = new QComboBox(this);
    m_combo1->setObjectName(QStringLiteral("Combo1"));
    m_combo1->setFont(designFont(kSansSerif, kSmallPoints));
    m_combo1->setEditable(true);
    m_combo1->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string_view entry : kScaleLadder)
        m_combo1->addItem(fromView(entry));
    showScale(m_combo1, QString::number(m_state.chartRange));
    m_appliedScale = m_combo1->currentText();
    m_combo1->setGeometry(twipsRect(600, 3960, 1095, 315));
    connect(m_combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
    // A typed text counts when the user presses Enter or leaves the box.
    connect(m_combo1->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (m_combo1->currentText() != m_appliedScale)
            Combo1_Click();
    });

    // Page buttons.
    const auto pageButton = [&](const char *name, int left, Artwork normal, Artwork highlighted,
                                const char *tooltip) {
        auto *button = new PictureButton(artworkPixmap(normal), false, this);
        button->setObjectName(QLatin1String(name));
        button->setHighlightedFace(artworkPixmap(highlighted));
        button->setToolTip(QLatin1String(tooltip));
        button->setCursor(hand);
        button->move(px(left), py(3960));
        return button;
    };
    connect(pageButton("Picture2", 1800, Artwork::PageFirst, Artwork::PageFirstHot, "first page"),
            &PictureButton::clicked, this, [this] { m_pages.goFirstPage(PageCaller::Panel); });
    connect(pageButton("Picture3", 2760, Artwork::PagePrevious, Artwork::PagePreviousHot,
                       "previous page"),
            &PictureButton::clicked, this, [this] { m_pages.goPreviousPage(PageCaller::Panel); });
    connect(pageButton("Picture4", 3720, Artwork::PageNewest, Artwork::PageNewestHot, "last page"),
            &PictureButton::clicked, this, [this] { m_pages.goNewestPage(PageCaller::Panel); });
    connect(pageButton("Picture5", 4680, Artwork::PageNext, Artwork::PageNextHot, "next page"),
            &PictureButton::clicked, this, [this] { m_pages.goNextPage(PageCaller::Panel); });
    connect(pageButton("Picture6", 5640, Artwork::PageLast, Artwork::PageLastHot, "last page"),
            &PictureButton::clicked, this, [this] { m_pages.goNewestPage(PageCaller::Panel); });

    // The chart box: a sunken single border around the drawing area.
    const QRect box = twipsRect(600, 4440, 6135, 3735);
    auto *border = new QFrame(this);
    border->setObjectName(QStringLiteral("Picture1Border"));
    border->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    border->setLineWidth(1);
    border->setGeometry(box);
    m_picture1Border = border;
    m_chart = new TrendChart(m_state, border);
    m_chart->setGeometry(1, 1, box.width() - 2, box.height() - 2);

    // Y-axis numbers level with the grid lines, and the zero.
    const int label8Tops[8] = {4700, 5090, 5455, 5840, 6580, 6960, 7330, 7710};
    const std::vector<std::string> yTexts =
        yAxisLabels(kPanelChart, m_state.chartRange, decimalSeparator());
    for (std::size_t i = 0; i < 8; ++i) {
        const QByteArray name = "Label8_" + QByteArray::number(static_cast<int>(i));
        m_label8[i] = addLabel(name.constData(), QString::fromStdString(yTexts[i]), axisBold,
                               kWindowText, Qt::AlignHCenter, 0, label8Tops[i], 615, 255);
    }
    m_label6 = addLabel("Label6", QStringLiteral("0"), axisBold, kWindowText, Qt::AlignLeft, 360,
                        6200, 135, 255);

    // X-axis numbers.
    m_label7[0] = addLabel("Label7_0", QStringLiteral("1"), axisBold, kWindowText, Qt::AlignLeft,
                           600, 8160, 855, 255);
    m_label7[1] = addLabel("Label7_1", QStringLiteral("50"), axisBold, kWindowText, Qt::AlignLeft,
                           3600, 8160, 855, 255);
    m_label7[2] = addLabel("Label7_2", QStringLiteral("100"), axisBold, kWindowText, Qt::AlignRight,
                           6000, 8160, 735, 255);

    // Pointer readout captions along the bottom.
    addLabel("Label9", QStringLiteral("FUN:"), caption, kWindowText, Qt::AlignLeft, 480, 8400);
    m_label14 = addLabel("Label14", {}, caption, kWindowText, Qt::AlignLeft, 1080, 8400, 3135, 255);
    addLabel("Label13", QStringLiteral("TIME:"), caption, kWindowText, Qt::AlignLeft, 3960, 8400);
    m_label15 = addLabel("Label15", {}, caption, kWindowText, Qt::AlignLeft, 4560, 8400, 2775, 255);
    m_chart->setReadoutLabels(m_label14, m_label15);

    // Graph window button and the two zoom buttons.
    auto *image1 = new PictureButton(artworkPixmap(Artwork::GraphWindow), true, this);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setCursor(hand);
    image1->setGeometry(twipsRect(6780, 5040, 630, 630));
    connect(image1, &PictureButton::clicked, this, [this] {
        if (m_graph.open)
            m_graph.open();
    });

    auto *image2 = new PictureButton(artworkPixmap(Artwork::ZoomIn), true, this);
    image2->setObjectName(QStringLiteral("Image2"));
    image2->setPressedFace(artworkPixmap(Artwork::ZoomInPressed));
    image2->setCursor(hand);
    image2->setGeometry(twipsRect(6780, 5760, 630, 630));
    connect(image2, &PictureButton::clicked, this, [this] { zoom(true); });

    auto *image3 = new PictureButton(artworkPixmap(Artwork::ZoomOut), true, this);
    image3->setObjectName(QStringLiteral("Image3"));
    image3->setPressedFace(artworkPixmap(Artwork::ZoomOutPressed));
    image3->setCursor(hand);
    image3->setGeometry(twipsRect(6780, 6480, 630, 630));
    connect(image3, &PictureButton::clicked, this, [this] { zoom(false); });
}

void ShowForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), m_face);
}

void ShowForm::applyReading(const Reading &reading)
{
    m_label4->setText(QString::fromStdString(reading.valueText));
    if (reading.functionText)
        m_label2->setText(fromView(*reading.functionText));
    if (reading.rangeText)
        m_rangelabel->setText(fromView(*reading.rangeText));
    if (reading.unitText)
        m_label3->setText(fromView(*reading.unitText));

    m_label20->setVisible(reading.maxFlag);
    m_label21->setVisible(reading.minFlag);
    m_label22->setVisible(reading.relFlag);
    m_label23->setVisible(reading.pmaxFlag);
    m_label24->setVisible(reading.pminFlag);
    m_label16->setVisible(reading.dcFlag);
    m_label17->setVisible(reading.acFlag);
    m_label18->setVisible(reading.autoFlag);
    m_label19->setVisible(reading.holdFlag);

    m_picture8->setVisible(reading.functionCode == 5);
    m_picture7->setVisible(reading.functionCode == 1);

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

    if (reading.barLit) {
        const int lit = *reading.barLit;
        for (int i = 0; i < static_cast<int>(m_lineshow.size()); ++i)
            m_lineshow[static_cast<std::size_t>(i)]->setVisible(i < lit);
    }
}

void ShowForm::showOnline()
{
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
    m_textMAX->setText(QStringLiteral("0"));
    m_textMIN->setText(QStringLiteral("0"));
    m_state.varmax = kExtremeNotSet;
    m_state.varmin = kExtremeNotSet;
}

QString ShowForm::scaleText() const
{
    return m_combo1->currentText();
}

void ShowForm::setScaleText(const QString &text)
{
    showScale(m_combo1, text);
}

bool ShowForm::applyScaleText()
{
    const auto range = parseScaleText(m_combo1->currentText().toStdString());
    if (!range) {
        // Refused: the box shows the scale in force again and nothing changes.
        showScale(m_combo1, QString::number(m_state.chartRange));
        m_appliedScale = m_combo1->currentText();
        return false;
    }
    m_state.chartRange = *range;
    showScale(m_combo1, QString::number(*range));
    m_appliedScale = m_combo1->currentText();
    const std::vector<std::string> texts = yAxisLabels(kPanelChart, *range, decimalSeparator());
    for (std::size_t i = 0; i < texts.size(); ++i)
        m_label8[i]->setText(QString::fromStdString(texts[i]));
    repaintChart();
    return true;
}

void ShowForm::Combo1_Clicktwo()
{
    applyScaleText();
}

void ShowForm::Combo1_Click()
{
    if (!applyScaleText())
        return;
    if (m_graph.isShown && m_graph.applyScale && m_graph.isShown())
        m_graph.applyScale(m_combo1->currentText());
}

void ShowForm::zoom(bool smaller)
{
    const std::string current = m_combo1->currentText().toStdString();
    const ZoomStep step = smaller ? zoomToSmallerScale(current) : zoomToLargerScale(current);
    switch (step.kind) {
    case ZoomStep::Kind::AtEnd:
        return;
    case ZoomStep::Kind::Step:
        showScale(m_combo1, fromView(step.text));
        break;
    case ZoomStep::Kind::NotOnLadder:
        break;
    }
    Combo1_Click();
}

void ShowForm::setGraphWindowLink(GraphWindowLink link)
{
    m_graph = std::move(link);
}

void ShowForm::setPageLabels(std::int32_t pageFirst)
{
    m_label7[0]->setText(QString::number(pageFirst));
    m_label7[1]->setText(QString::number(pageFirst + 49));
    m_label7[2]->setText(QString::number(pageFirst + 99));
}

void ShowForm::repaintChart()
{
    m_chart->repaintChart();
}

bool ShowForm::isChartShown() const
{
    return isVisible();
}

void ShowForm::Picture1_Paint()
{
    m_chart->Picture1_Paint();
}

} // namespace ampertrace
