#include "connect_form.h"

#include "font_map.h"
#include "hand_cursor.h"
#include "picture_button.h"
#include "svg_pixmap.h"
#include "twips.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace ampertrace
{

namespace
{

constexpr int kStripWidth = 938;
constexpr int kStripHeight = 40;
constexpr int kPortCount = 16;
constexpr int kFlowCount = 8;

} // namespace

// The port list. An editable combo box also reports an activation when the user types the
// text of an entry and presses Enter; only choosing an entry from the list (popup, arrow
// keys, wheel) counts as picking a port.
class ConnectForm::PortList : public QComboBox
{
public:
    explicit PortList(QWidget *parent) : QComboBox(parent) {}

    bool isEnteringTypedText() const { return m_enteringTypedText; }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        m_enteringTypedText = enter && !view()->isVisible();
        QComboBox::keyPressEvent(event);
        m_enteringTypedText = false;
    }

private:
    bool m_enteringTypedText = false;
};

ConnectForm::ConnectForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ConnectForm"));
    setFixedSize(kStripWidth, kStripHeight);

    m_background = loadArt(QStringLiteral("strip_background.svg"), size());

    const int dpiX = logicalDpiX();
    const int dpiY = logicalDpiY();
    const auto place = [dpiX, dpiY](QWidget *w, int left, int top, int width, int height) {
        w->setGeometry(twipsToPixels(left, dpiX), twipsToPixels(top, dpiY),
                       twipsToPixels(width, dpiX), twipsToPixels(height, dpiY));
    };
    const QSize buttonSize(twipsToPixels(1500, dpiX), twipsToPixels(450, dpiY));
    const QSize flowSize(twipsToPixels(600, dpiX), twipsToPixels(615, dpiY));
    m_connectArt = {loadArt(QStringLiteral("connect_grey.svg"), buttonSize),
                    loadArt(QStringLiteral("connect_blue.svg"), buttonSize),
                    loadArt(QStringLiteral("connect_magenta.svg"), buttonSize),
                    loadArt(QStringLiteral("connect_green.svg"), buttonSize)};
    m_flowArt = {loadArt(QStringLiteral("flow_blocked.svg"), flowSize),
                 loadArt(QStringLiteral("flow_arrow.svg"), flowSize)};
    // A static picture (the meter, the computer, one flow indicator).
    const auto picture = [this](const QPixmap &art) {
        auto *label = new QLabel(this);
        label->setPixmap(art);
        return label;
    };

    // Port list: COM1 to COM16, showing COM3 until the start-up look-up or the user
    // changes it. Typed text stays as typed: it is neither completed nor added to the list.
    m_combo = new PortList(this);
    m_combo->setObjectName(QStringLiteral("Combo1"));
    m_combo->setEditable(true);
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_combo->setCompleter(nullptr);
    for (int port = 1; port <= kPortCount; ++port)
        m_combo->addItem(QStringLiteral("COM%1").arg(port));
    m_combo->setCurrentIndex(2);
    place(m_combo, 240, 200, 1695, 315);
    connect(m_combo, &QComboBox::activated, this, [this](int) {
        if (!m_combo->isEnteringTypedText())
            emit portPicked();
    });

    // The button keeps its face when disabled: the grey face already tells the user
    // that a port is open.
    m_button =
        new PictureButton(m_connectArt[static_cast<std::size_t>(m_connectFace - 1)], false, this);
    m_button->setObjectName(QStringLiteral("btn_conn"));
    m_button->setAccessibleName(QStringLiteral("CONNECT"));
    place(m_button, 2040, 120, 1500, 450);
    m_button->setCursor(handCursor()); // the same hand as over the meter panel's buttons
    connect(m_button, &PictureButton::clicked, this, &ConnectForm::connectClicked);

    auto *meter = picture(loadArt(QStringLiteral("meter.svg"),
                                  QSize(twipsToPixels(480, dpiX), twipsToPixels(480, dpiY))));
    meter->setObjectName(QStringLiteral("Image2"));
    place(meter, 3840, 75, 480, 480);

    for (int i = 0; i < kFlowCount; ++i) {
        auto *flow = picture(m_flowArt[static_cast<std::size_t>(m_flowFace - 1)]);
        flow->setObjectName(QStringLiteral("Image3_%1").arg(i));
        place(flow, 4440 + 600 * i, 0, 600, 615);
        m_flow[static_cast<std::size_t>(i)] = flow;
    }

    auto *computer = picture(loadArt(QStringLiteral("computer.svg"), flowSize));
    computer->setObjectName(QStringLiteral("Image1"));
    place(computer, 9240, 0, 600, 615);

    // ONLINE and OFFLINE share one place; exactly one of them is visible.
    const QFont labelFont = designFont(QStringLiteral("MS Sans Serif"), 18, true);
    const std::array<std::pair<QString, QColor>, 2> labels = {
        std::pair{QStringLiteral("OFFLINE"), QColor(0xFF, 0x00, 0x00)},
        std::pair{QStringLiteral("ONLINE"), QColor(0xFF, 0xFF, 0x00)}};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        auto *label = new QLabel(labels[i].first, this);
        label->setObjectName(QStringLiteral("Label1_%1").arg(i));
        label->setFont(labelFont);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setAutoFillBackground(false);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, labels[i].second);
        label->setPalette(palette);
        place(label, 9960, 120, 1935, 495);
        m_labels[i] = label;
    }
    showOfflineLabel();

    m_linkWatch = new QTimer(this);
    m_linkWatch->setObjectName(QStringLiteral("Timer1"));
    m_linkWatch->setInterval(20);

    m_blink = new QTimer(this);
    m_blink->setObjectName(QStringLiteral("btn_connTimer"));
    m_blink->setInterval(500);
    connect(m_blink, &QTimer::timeout, this, &ConnectForm::blinkStep);
    m_blink->start();
}

QPixmap ConnectForm::loadArt(const QString &name, QSize size)
{
    return svgPixmap(QStringLiteral(":/link/artwork/") + name, size);
}

QComboBox *ConnectForm::portList() const
{
    return m_combo;
}

QTimer *ConnectForm::linkWatchTimer() const
{
    return m_linkWatch;
}

QTimer *ConnectForm::blinkTimer() const
{
    return m_blink;
}

void ConnectForm::setConnectFace(int picture)
{
    if (picture < 1 || picture > static_cast<int>(m_connectArt.size()))
        return;
    m_connectFace = picture;
    m_button->setNormalFace(m_connectArt[static_cast<std::size_t>(picture - 1)]);
}

int ConnectForm::connectFace() const
{
    return m_connectFace;
}

void ConnectForm::setConnectEnabled(bool enabled)
{
    m_button->setEnabled(enabled);
}

bool ConnectForm::isConnectEnabled() const
{
    return m_button->isEnabled();
}

void ConnectForm::setFlowFaces(int picture)
{
    if (picture < 1 || picture > static_cast<int>(m_flowArt.size()))
        return;
    m_flowFace = picture;
    for (QLabel *flow : m_flow)
        flow->setPixmap(m_flowArt[static_cast<std::size_t>(picture - 1)]);
}

int ConnectForm::flowFace() const
{
    return m_flowFace;
}

void ConnectForm::showOnlineLabel()
{
    m_labels[0]->hide();
    m_labels[1]->show();
}

void ConnectForm::showOfflineLabel()
{
    m_labels[1]->hide();
    m_labels[0]->show();
}

void ConnectForm::blinkStep()
{
    if (m_blinkCounter == 4)
        m_blinkCounter = 1;
    ++m_blinkCounter;
    setConnectFace(m_blinkCounter);
}

QSize ConnectForm::sizeHint() const
{
    return {kStripWidth, kStripHeight};
}

void ConnectForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xCC, 0xE6, 0xFA));
    painter.drawPixmap(0, 0, m_background);
}

} // namespace ampertrace
