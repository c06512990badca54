#include "link/connect_form.h"

#include "platform/widgets/picture_button.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace ampertrace
{

namespace
{

constexpr int kPortCount = 16;
constexpr int kFirstShownPort = 3; // "COM3" until the start-up look-up or the user changes it

// Faces, in the order of the named values, at the size the controls show them
// (pixels at 96 dpi: 15 twips a pixel).
constexpr std::array<SvgFace, 4> kConnectFaces = {{
    {":/link/artwork/connect_grey.svg", 100, 30},
    {":/link/artwork/connect_blue.svg", 100, 30},
    {":/link/artwork/connect_magenta.svg", 100, 30},
    {":/link/artwork/connect_green.svg", 100, 30},
}};
constexpr std::array<SvgFace, 2> kFlowFaces = {{
    {":/link/artwork/flow_blocked.svg", 40, 41},
    {":/link/artwork/flow_arrow.svg", 40, 41},
}};

constexpr DesignFont kLabelFont{"MS Sans Serif", 18, true};
constexpr QRgb kOfflineRed = 0xFFFF0000;
constexpr QRgb kOnlineYellow = 0xFFFFFF00;
constexpr int kFlowCount = 8;

constexpr ControlSpec picture(const char *name, int index, TwipsRect place, SvgFace face)
{
    ControlSpec spec;
    spec.kind = ControlKind::Picture;
    spec.name = name;
    spec.index = index;
    spec.place = place;
    spec.face = face;
    return spec;
}

constexpr ControlSpec label(int index, const char *text, QRgb colour, bool hidden)
{
    ControlSpec spec;
    spec.name = "Label1";
    spec.index = index;
    spec.place = {9960, 120, 1935, 495}; // ONLINE and OFFLINE share one place
    spec.text = text;
    spec.font = kLabelFont;
    spec.colour = colour;
    spec.hidden = hidden;
    return spec;
}

constexpr std::array<ControlSpec, 14> makeLayout()
{
    std::array<ControlSpec, 14> table{};
    std::size_t row = 0;
    table[row].kind = ControlKind::ComboBox;
    table[row].name = "Combo1";
    table[row++].place = {240, 200, 1695, 315};

    table[row].kind = ControlKind::PictureButton;
    table[row].name = "btn_conn";
    table[row].place = {2040, 120, 1500, 450};
    table[row].face = kConnectFaces[static_cast<std::size_t>(ConnectFace::Blue)];
    table[row++].handPointer = true; // the same hand as over the meter panel's buttons

    table[row++] =
        picture("Image2", -1, {3840, 75, 480, 480}, {":/link/artwork/meter.svg", 32, 32});
    for (int i = 0; i < kFlowCount; ++i)
        table[row++] = picture("Image3", i, {4440 + 600 * i, 0, 600, 615},
                               kFlowFaces[static_cast<std::size_t>(FlowFace::NoEntry)]);
    table[row++] =
        picture("Image1", -1, {9240, 0, 600, 615}, {":/link/artwork/computer.svg", 40, 41});
    table[row++] = label(0, "OFFLINE", kOfflineRed, false);
    table[row++] = label(1, "ONLINE", kOnlineYellow, true);
    return table;
}

constexpr std::array<ControlSpec, 14> kLayout = makeLayout();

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

std::span<const ControlSpec> ConnectForm::layout()
{
    return kLayout;
}

ConnectForm::ConnectForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ConnectForm"));
    setFixedSize(kSize);
    m_background = loadArt(QStringLiteral("strip_background.svg"), size());
    for (std::size_t face = 0; face < kConnectFaces.size(); ++face)
        m_connectArt[face] = svgPixmap(kConnectFaces[face]);
    for (std::size_t face = 0; face < kFlowFaces.size(); ++face)
        m_flowArt[face] = svgPixmap(kFlowFaces[face]);

    for (const ControlSpec &spec : kLayout) {
        if (spec.kind == ControlKind::ComboBox) {
            m_combo = makePortList(spec);
            continue;
        }
        QWidget *control = createControl(spec, this);
        const QString name = QString::fromLatin1(spec.name);
        const auto index = static_cast<std::size_t>(std::max(spec.index, 0));
        if (name == QLatin1String("btn_conn")) {
            // The button keeps its face when disabled: the grey face already tells
            // the user that a port is open.
            m_button = static_cast<PictureButton *>(control);
            m_button->setAccessibleName(QStringLiteral("CONNECT"));
            connect(m_button, &PictureButton::clicked, this, &ConnectForm::connectClicked);
        } else if (name == QLatin1String("Image3")) {
            m_flow.at(index) = static_cast<QLabel *>(control);
        } else if (name == QLatin1String("Label1")) {
            m_labels.at(index) = static_cast<QLabel *>(control);
        }
    }
}

ConnectForm::PortList *ConnectForm::makePortList(const ControlSpec &spec)
{
    // COM1 to COM16. Typed text stays as typed: it is neither completed nor added to the list.
    auto *combo = new PortList(this);
    combo->setObjectName(controlName(spec));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    for (int port = 1; port <= kPortCount; ++port)
        combo->addItem(QStringLiteral("COM%1").arg(port));
    combo->setCurrentIndex(kFirstShownPort - 1);
    combo->setGeometry(twipsRect(spec.place, logicalDpiX(), logicalDpiY()));
    connect(combo, &QComboBox::activated, this, [this](int) {
        if (!m_combo->isEnteringTypedText())
            emit portPicked();
    });
    return combo;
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
