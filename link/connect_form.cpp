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

namespace ampertrace
{

namespace
{

constexpr int kPortCount = 16;
constexpr int kFirstShownPort = 3; // "COM3" until the start-up look-up or the user changes it

// Artwork of each face, in the order of the faces.
constexpr std::array<const char *, 4> kConnectArt = {"connect_grey.svg", "connect_blue.svg",
                                                     "connect_magenta.svg", "connect_green.svg"};
constexpr std::array<const char *, 2> kFlowArt = {"flow_blocked.svg", "flow_arrow.svg"};

constexpr QRgb kOfflineRed = qRgb(0xFF, 0x00, 0x00);
constexpr QRgb kOnlineYellow = qRgb(0xFF, 0xFF, 0x00);

// ONLINE and OFFLINE share one place; exactly one of them is visible.
constexpr std::array<StripControl, 7> kLayout = {{
    {"Combo1", StripControlKind::PortList, 240, 200, 1695, 315},
    {"btn_conn", StripControlKind::ConnectButton, 2040, 120, 1500, 450},
    {"Image2", StripControlKind::Picture, 3840, 75, 480, 480, "meter.svg"},
    {"Image3", StripControlKind::FlowPictures, 4440, 0, 600, 615, nullptr, nullptr, 0, 8, 600},
    {"Image1", StripControlKind::Picture, 9240, 0, 600, 615, "computer.svg"},
    {"Label1_0", StripControlKind::Label, 9960, 120, 1935, 495, nullptr, "OFFLINE", kOfflineRed},
    {"Label1_1", StripControlKind::Label, 9960, 120, 1935, 495, nullptr, "ONLINE", kOnlineYellow},
}};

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

const std::array<StripControl, 7> &ConnectForm::layout()
{
    return kLayout;
}

ConnectForm::ConnectForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ConnectForm"));
    setFixedSize(kSize);
    m_background = loadArt(QStringLiteral("strip_background.svg"), size());
    for (const StripControl &control : kLayout)
        addControl(control);
    showOfflineLabel();
}

QRect ConnectForm::pixelPlace(const StripControl &control, int index) const
{
    const int dpiX = logicalDpiX();
    const int dpiY = logicalDpiY();
    return {twipsToPixels(control.left + control.step * index, dpiX),
            twipsToPixels(control.top, dpiY), twipsToPixels(control.width, dpiX),
            twipsToPixels(control.height, dpiY)};
}

void ConnectForm::addControl(const StripControl &control)
{
    const QString name = QString::fromLatin1(control.name);
    const QRect place = pixelPlace(control, 0);
    switch (control.kind) {
    case StripControlKind::PortList:
        // COM1 to COM16. Typed text stays as typed: it is neither completed nor added to the list.
        m_combo = new PortList(this);
        m_combo->setObjectName(name);
        m_combo->setEditable(true);
        m_combo->setInsertPolicy(QComboBox::NoInsert);
        m_combo->setCompleter(nullptr);
        for (int port = 1; port <= kPortCount; ++port)
            m_combo->addItem(QStringLiteral("COM%1").arg(port));
        m_combo->setCurrentIndex(kFirstShownPort - 1);
        m_combo->setGeometry(place);
        connect(m_combo, &QComboBox::activated, this, [this](int) {
            if (!m_combo->isEnteringTypedText())
                emit portPicked();
        });
        return;
    case StripControlKind::ConnectButton:
        for (std::size_t face = 0; face < kConnectArt.size(); ++face)
            m_connectArt[face] = loadArt(QString::fromLatin1(kConnectArt[face]), place.size());
        // The button keeps its face when disabled: the grey face already tells the user
        // that a port is open.
        m_button =
            new PictureButton(m_connectArt[static_cast<std::size_t>(m_connectFace)], false, this);
        m_button->setObjectName(name);
        m_button->setAccessibleName(QStringLiteral("CONNECT"));
        m_button->setGeometry(place);
        m_button->setCursor(handCursor()); // the same hand as over the meter panel's buttons
        connect(m_button, &PictureButton::clicked, this, &ConnectForm::connectClicked);
        return;
    case StripControlKind::Picture: {
        auto *picture = new QLabel(this);
        picture->setObjectName(name);
        picture->setPixmap(loadArt(QString::fromLatin1(control.art), place.size()));
        picture->setGeometry(place);
        return;
    }
    case StripControlKind::FlowPictures:
        for (std::size_t face = 0; face < kFlowArt.size(); ++face)
            m_flowArt[face] = loadArt(QString::fromLatin1(kFlowArt[face]), place.size());
        for (int i = 0; i < control.count && i < static_cast<int>(m_flow.size()); ++i) {
            auto *flow = new QLabel(this);
            flow->setObjectName(name + QStringLiteral("_%1").arg(i));
            flow->setPixmap(m_flowArt[static_cast<std::size_t>(m_flowFace)]);
            flow->setGeometry(pixelPlace(control, i));
            m_flow[static_cast<std::size_t>(i)] = flow;
        }
        return;
    case StripControlKind::Label: {
        auto *label = new QLabel(QString::fromLatin1(control.text), this);
        label->setObjectName(name);
        label->setFont(designFont(QString::fromLatin1(kLabelFamily), kLabelPoints, true));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setAutoFillBackground(false);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor::fromRgb(control.colour));
        label->setPalette(palette);
        label->setGeometry(place);
        (m_labels[0] == nullptr ? m_labels[0] : m_labels[1]) = label; // OFFLINE comes first

        return;
    }
    }
}

QPixmap ConnectForm::loadArt(const QString &name, QSize size)
{
    return svgPixmap(QStringLiteral(":/link/artwork/") + name, size);
}

QString ConnectForm::portText() const
{
    return m_combo->currentText();
}

void ConnectForm::setPortText(const QString &text)
{
    m_combo->setEditText(text);
}

void ConnectForm::setConnectFace(ConnectFace face)
{
    const auto index = static_cast<std::size_t>(face);
    if (index >= m_connectArt.size())
        return;
    m_connectFace = face;
    m_button->setNormalFace(m_connectArt[index]);
}

void ConnectForm::setConnectEnabled(bool enabled)
{
    m_button->setEnabled(enabled);
}

bool ConnectForm::isConnectEnabled() const
{
    return m_button->isEnabled();
}

void ConnectForm::setFlowFaces(FlowFace face)
{
    const auto index = static_cast<std::size_t>(face);
    if (index >= m_flowArt.size())
        return;
    m_flowFace = face;
    for (QLabel *flow : m_flow)
        flow->setPixmap(m_flowArt[index]);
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

QSize ConnectForm::sizeHint() const
{
    return kSize;
}

void ConnectForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xCC, 0xE6, 0xFA));
    painter.drawPixmap(0, 0, m_background);
}

} // namespace ampertrace
