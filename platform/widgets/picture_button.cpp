/*
 * Draws one of three face pixmaps, with an optional one-pixel black frame, and switches among them
 * from mouse events. Moving the pointer changes between normal and highlighted, but only when a
 * highlighted face is set and the button is not held down. A press shows the pressed face if one
 * is set. Releasing restores the highlighted or normal face, and a left button released over the
 * widget emits clicked. facePixmap falls back to the normal face for any face that is unset.
 */
#include "platform/widgets/picture_button.h"

#include <QMouseEvent>
#include <QPainter>

namespace ampertrace
{

PictureButton::PictureButton(const QPixmap &normal, bool bordered, QWidget *parent)
    : QWidget(parent), m_normal(normal), m_bordered(bordered)
{
    // Without tracking, moves arrive only while a button is held, and the highlight could not
    // follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    // Logical size, so a high-ratio pixmap keeps its on-screen size: a 20 by 10 face with a border
    // gives a 22 by 12 widget.
    const QSize face = normal.deviceIndependentSize().toSize();
    const int border = bordered ? 1 : 0;
    resize(face.width() + 2 * border, face.height() + 2 * border);
}

void PictureButton::setNormalFace(const QPixmap &face)
{
    m_normal = face;
    // Repaint only if that face is showing; the other two setters wait for the next showFace.
    if (m_face == Face::Normal)
        update();
}

void PictureButton::setHighlightedFace(const QPixmap &face)
{
    m_highlighted = face;
}

void PictureButton::setPressedFace(const QPixmap &face)
{
    m_pressed = face;
}

QPixmap PictureButton::facePixmap(Face face) const
{
    if (face == Face::Highlighted && !m_highlighted.isNull())
        return m_highlighted;
    if (face == Face::Pressed && !m_pressed.isNull())
        return m_pressed;
    return m_normal;
}

void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int border = m_bordered ? 1 : 0;
    if (m_bordered) {
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen on a rectangle of width-1 by height-1 keeps the frame inside the widget.
        painter.drawRect(0, 0, width() - 1, height() - 1);
    }
    painter.drawPixmap(border, border, facePixmap(m_face));
}

bool PictureButton::isOverFace(const QPoint &pos) const
{
    return pos.x() >= 0 && pos.x() <= width() && pos.y() >= 0 && pos.y() <= height();
}

void PictureButton::showFace(Face face)
{
    // Repaints only on a real change, so mouse moves that keep the same face cost nothing.
    if (face == m_face)
        return;
    m_face = face;
    update();
}

void PictureButton::mouseMoveEvent(QMouseEvent *event)
{
    if (m_face == Face::Pressed || m_highlighted.isNull())
        return;
    showFace(isOverFace(event->position().toPoint()) ? Face::Highlighted : Face::Normal);
}

void PictureButton::mousePressEvent(QMouseEvent *)
{
    if (!m_pressed.isNull())
        showFace(Face::Pressed);
}

void PictureButton::mouseReleaseEvent(QMouseEvent *event)
{
    const bool over = isOverFace(event->position().toPoint());
    if (m_face == Face::Pressed)
        showFace(over && !m_highlighted.isNull() ? Face::Highlighted : Face::Normal);
    if (event->button() == Qt::LeftButton && over)
        emit clicked();
}

void PictureButton::leaveEvent(QEvent *)
{
    if (m_face == Face::Highlighted)
        showFace(Face::Normal);
}

} // namespace ampertrace
