#include "panel_controls.h"

#include <QMouseEvent>
#include <QPainter>

namespace ampertrace
{

LineControl::LineControl(const QColor &color, Style style, QWidget *parent)
    : QWidget(parent), m_color(color), m_style(style)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LineControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_style == Style::Solid) {
        painter.fillRect(rect(), m_color);
        return;
    }
    // Three pixels on, three off: the dotted pen of the chart's grid.
    QPen pen(m_color, 1);
    pen.setCosmetic(true);
    pen.setDashPattern({3, 3});
    painter.setPen(pen);
    if (width() >= height())
        painter.drawLine(0, height() / 2, width() - 1, height() / 2);
    else
        painter.drawLine(width() / 2, 0, width() / 2, height() - 1);
}

DotShape::DotShape(int diameter, const QColor &color, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_color(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DotShape::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    const qreal left = (width() - m_diameter) / 2.0;
    const qreal top = (height() - m_diameter) / 2.0;
    painter.drawEllipse(QRectF(left, top, m_diameter, m_diameter));
}

FaceButton::FaceButton(const QPixmap &normal, bool bordered, QWidget *parent)
    : QWidget(parent), m_normal(normal), m_bordered(bordered)
{
    setMouseTracking(true);
    const QSize face = normal.deviceIndependentSize().toSize();
    const int border = bordered ? 1 : 0;
    resize(face.width() + 2 * border, face.height() + 2 * border);
}

void FaceButton::setHighlightedFace(const QPixmap &face)
{
    m_highlighted = face;
}

void FaceButton::setPressedFace(const QPixmap &face)
{
    m_pressed = face;
}

QPixmap FaceButton::facePixmap(Face face) const
{
    if (face == Face::Highlighted && !m_highlighted.isNull())
        return m_highlighted;
    if (face == Face::Pressed && !m_pressed.isNull())
        return m_pressed;
    return m_normal;
}

void FaceButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int border = m_bordered ? 1 : 0;
    if (m_bordered) {
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(0, 0, width() - 1, height() - 1);
    }
    painter.drawPixmap(border, border, facePixmap(m_face));
}

bool FaceButton::isOverFace(const QPoint &pos) const
{
    return pos.x() >= 0 && pos.x() <= width() && pos.y() >= 0 && pos.y() <= height();
}

void FaceButton::showFace(Face face)
{
    if (face == m_face)
        return;
    m_face = face;
    update();
}

void FaceButton::mouseMoveEvent(QMouseEvent *event)
{
    if (m_face == Face::Pressed || m_highlighted.isNull())
        return;
    showFace(isOverFace(event->position().toPoint()) ? Face::Highlighted : Face::Normal);
}

void FaceButton::mousePressEvent(QMouseEvent *)
{
    if (!m_pressed.isNull())
        showFace(Face::Pressed);
}

void FaceButton::mouseReleaseEvent(QMouseEvent *event)
{
    const bool over = isOverFace(event->position().toPoint());
    if (m_face == Face::Pressed)
        showFace(over && !m_highlighted.isNull() ? Face::Highlighted : Face::Normal);
    if (event->button() == Qt::LeftButton && over)
        emit clicked();
}

void FaceButton::leaveEvent(QEvent *)
{
    if (m_face == Face::Highlighted)
        showFace(Face::Normal);
}

} // namespace ampertrace
