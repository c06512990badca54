#include "platform/widgets/control_table.h"

#include "platform/widgets/font_map.h"
#include "platform/widgets/hand_cursor.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/shape_controls.h"
#include "platform/widgets/twips.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ampertrace
{

namespace
{

Qt::Alignment alignment(TextAlign align)
{
    switch (align) {
    case TextAlign::Left:
        return Qt::AlignLeft;
    case TextAlign::Centre:
        return Qt::AlignHCenter;
    case TextAlign::Right:
        return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

void setColour(QWidget *widget, QPalette::ColorRole role, QRgb colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, QColor::fromRgba(colour));
    widget->setPalette(palette);
}

QWidget *makeWidget(const ControlSpec &spec, QWidget *parent)
{
    const QString text = QString::fromUtf8(spec.text);
    switch (spec.kind) {
    case ControlKind::Label: {
        auto *label = new QLabel(text, parent);
        setColour(label, QPalette::WindowText, spec.colour);
        label->setAlignment(alignment(spec.align) | Qt::AlignTop);
        label->setTextFormat(Qt::PlainText);
        if (spec.background != kNoColour) {
            label->setAutoFillBackground(true);
            setColour(label, QPalette::Window, spec.background);
        }
        return label;
    }
    case ControlKind::Picture: {
        auto *picture = new QLabel(parent);
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        picture->setPixmap(svgPixmap(spec.face));
        return picture;
    }
    case ControlKind::TextBox:
        return new QLineEdit(text, parent);
    case ControlKind::PushButton:
        return new QPushButton(text, parent);
    case ControlKind::ComboBox: {
        auto *combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        return combo;
    }
    case ControlKind::PictureButton: {
        auto *button = new PictureButton(svgPixmap(spec.face), spec.bordered, parent);
        if (spec.hotFace.path != nullptr)
            button->setHighlightedFace(svgPixmap(spec.hotFace));
        if (spec.pressedFace.path != nullptr)
            button->setPressedFace(svgPixmap(spec.pressedFace));
        return button;
    }
    case ControlKind::SolidLine:
        return new LineControl(QColor::fromRgba(spec.colour), LineControl::Style::Solid, parent);
    case ControlKind::DottedLine:
        return new LineControl(QColor::fromRgba(spec.colour), LineControl::Style::Dotted, parent);
    case ControlKind::Dot:
        return new DotShape(twipsToPixels(spec.place.width, parent->logicalDpiX()),
                            QColor::fromRgba(spec.colour), parent);
    case ControlKind::SunkenBox: {
        auto *box = new QFrame(parent);
        box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        box->setLineWidth(1);
        return box;
    }
    }
    return new QWidget(parent);
}

} // namespace

ControlSpec framedPictureButton(const char *name, TwipsRect place, SvgFace face, SvgFace pressed)
{
    ControlSpec spec;
    spec.kind = ControlKind::PictureButton;
    spec.name = name;
    spec.place = place;
    spec.face = face;
    spec.pressedFace = pressed;
    spec.bordered = true;
    spec.handPointer = true;
    return spec;
}

QString controlName(const ControlSpec &spec)
{
    const QString name = QString::fromLatin1(spec.name);
    return spec.index < 0 ? name : name + QLatin1Char('_') + QString::number(spec.index);
}

QRect twipsRect(const TwipsRect &place, int dotsPerInchX, int dotsPerInchY)
{
    return {twipsToPixels(place.left, dotsPerInchX), twipsToPixels(place.top, dotsPerInchY),
            twipsToPixels(place.width, dotsPerInchX), twipsToPixels(place.height, dotsPerInchY)};
}

QWidget *createControl(const ControlSpec &spec, QWidget *parent)
{
    QWidget *widget = makeWidget(spec, parent);
    widget->setObjectName(controlName(spec));
    if (spec.font.family != nullptr)
        widget->setFont(
            designFont(QString::fromLatin1(spec.font.family), spec.font.points, spec.font.bold));
    if (spec.toolTip != nullptr)
        widget->setToolTip(QString::fromUtf8(spec.toolTip));
    if (spec.handPointer)
        widget->setCursor(handCursor());

    const int dpiX = parent->logicalDpiX();
    const int dpiY = parent->logicalDpiY();
    const QRect place = twipsRect(spec.place, dpiX, dpiY);
    if (spec.place.width == 0) {
        // Sized to its content: a label to its text, a picture button to its face.
        widget->move(place.topLeft());
        if (spec.kind == ControlKind::Label)
            widget->adjustSize();
    } else {
        widget->setGeometry(place);
    }
    if (spec.hidden)
        widget->hide();
    return widget;
}

void createControls(std::span<const ControlSpec> table, QWidget *parent)
{
    for (const ControlSpec &spec : table)
        createControl(spec, parent);
}

} // namespace ampertrace
