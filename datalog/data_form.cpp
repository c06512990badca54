#include "datalog/data_form.h"

#include "datalog/key_toolbar.h"
#include "log/stamp_clock.h"
#include "platform/grid/data_grid.h"
#include "platform/widgets/font_map.h"
#include "platform/widgets/qt_text.h"
#include "platform/widgets/svg_pixmap.h"
#include "platform/widgets/twips.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace ampertrace
{

namespace
{

// Colours are given as the design writes them, &H00BBGGRR.
QColor bgr(unsigned value)
{
    return QColor(static_cast<int>(value & 0xFFu), static_cast<int>((value >> 8) & 0xFFu),
                  static_cast<int>((value >> 16) & 0xFFu));
}

constexpr double kLabelPoints = 12;
constexpr double kGridPoints = 9.75;
constexpr int kKeyPicturePixels = 16;

DataGrid::Look gridLook()
{
    DataGrid::Look look;
    look.font = designFont(QStringLiteral("Arial"), kGridPoints);
    look.cell = Qt::white;
    look.cellText = Qt::black;
    look.fixed = bgr(0x00FFFFC0);
    look.fixedText = Qt::black;
    look.selected = bgr(0x00FF8080);
    look.selectedText = Qt::white;
    look.background = Qt::white;
    look.gridLines = bgr(0x00FF8080);
    look.fixedGridLines = Qt::black;
    return look;
}

QString keyPicture(std::string_view key)
{
    return QStringLiteral(":/datalog/key_%1.svg").arg(fromView(key));
}

const QString kBackgroundPicture = QStringLiteral(":/datalog/data_background.svg");

} // namespace

DataForm::DataForm(const StampClock &clock, QWidget *parent)
    : QWidget(parent), m_clock(clock),
      m_background(svgPixmap(kBackgroundPicture, {kWidth, kHeight}))
{
    setObjectName(QStringLiteral("DataForm"));
    setAttribute(Qt::WA_OpaquePaintEvent);

    const QFont labelFont = designFont(QStringLiteral("MS Sans Serif"), kLabelPoints, true);
    for (const DataControl &control : kDataControls) {
        QWidget *widget = nullptr;
        switch (control.kind) {
        case DataControlKind::Toolbar:
            m_toolbar = new KeyToolbar(this);
            widget = m_toolbar;
            break;
        case DataControlKind::Grid:
            m_grid = new DataGrid(this);
            widget = m_grid;
            break;
        case DataControlKind::Label: {
            auto *label = new QLabel(fromView(control.caption), this);
            label->setFont(labelFont);
            label->setTextFormat(Qt::PlainText);
            QPalette colours = label->palette();
            colours.setColor(QPalette::WindowText, Qt::black);
            label->setPalette(colours);
            label->setAlignment((control.centred ? Qt::AlignHCenter : Qt::AlignLeft) |
                                Qt::AlignTop);
            widget = label;
            break;
        }
        }
        widget->setObjectName(fromView(control.name));
        widget->setGeometry(px(control.left), py(control.top), px(control.width),
                            py(control.height));
    }
    m_label4 = findChild<QLabel *>(QStringLiteral("Label4"));
    m_label1 = findChild<QLabel *>(QStringLiteral("Label1"));

    for (const std::string_view key : kToolbarKeys)
        m_toolbar->addKey(fromView(key),
                          svgPixmap(keyPicture(key), {kKeyPicturePixels, kKeyPicturePixels}));
    connect(m_toolbar, &KeyToolbar::ButtonClick, this, &DataForm::Toolbar1_ButtonClick);

    m_grid->setLook(gridLook());
    m_grid->cells().setFixedCols(1);
    resetGrid();
    for (std::size_t col = 0; col + 1 < kGridColumnTwips.size(); ++col)
        m_grid->setColumnWidth(static_cast<int>(col), px(kGridColumnTwips[col]));

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(kClockIntervalMs);
    connect(m_timer1, &QTimer::timeout, this, &DataForm::Timer1_Timer);

    // The load: the clock shows date and time from the first second, the
    // window takes its size, the header its texts, the clock its place.
    Timer1_Timer();
    setFixedSize(kWidth, kHeight);
    m_label1->move(m_label1->x(), m_label1->y() + py(kClockDropTwips));
    m_timer1->start();
}

std::vector<SvgPicture> DataForm::artwork()
{
    std::vector<SvgPicture> pictures{{kBackgroundPicture, {kWidth, kHeight}}};
    for (const std::string_view key : kToolbarKeys)
        pictures.push_back({keyPicture(key), {kKeyPicturePixels, kKeyPicturePixels}});
    return pictures;
}

int DataForm::px(int twipsX) const
{
    return twipsToPixels(twipsX, logicalDpiX());
}

int DataForm::py(int twipsY) const
{
    return twipsToPixels(twipsY, logicalDpiY());
}

void DataForm::setRecordCount(std::int32_t count)
{
    m_label4->setText(QString::number(count));
}

QString DataForm::recordCountText() const
{
    return m_label4->text();
}

QString DataForm::clockText() const
{
    return m_label1->text();
}

void DataForm::Timer1_Timer()
{
    const StampText now = m_clock.now();
    m_label1->setText(QString::fromStdString(now.date) + u' ' + QString::fromStdString(now.time));
}

void DataForm::resetGrid()
{
    m_grid->Clear();
    m_grid->setRows(2);
    m_grid->setCols(static_cast<int>(kGridHeaders.size()));
    for (std::size_t col = 0; col < kGridHeaders.size(); ++col)
        m_grid->setTextArray(static_cast<int>(col), fromView(kGridHeaders[col]));
}

void DataForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_background);
}

} // namespace ampertrace
