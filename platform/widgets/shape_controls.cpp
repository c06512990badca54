/*
 * Paints two passive shape widgets that ignore the mouse, so clicks reach whatever lies beneath. A
 * line fills its whole rectangle when solid, or draws a dashed line through the centre along its
 * longer side. A dot draws an antialiased filled circle centred in its widget.
 */
#include "platform/widgets/shape_controls.h"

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
    // Dash lengths count in pen widths, which here is one pixel.
    pen.setDashPattern({3, 3});
    painter.setPen(pen);
    // A square box counts as horizontal.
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
    // A diameter wider than the box gives a negative offset, and the circle is clipped evenly on
    // both sides.
    const qreal left = (width() - m_diameter) / 2.0;
    const qreal top = (height() - m_diameter) / 2.0;
    painter.drawEllipse(QRectF(left, top, m_diameter, m_diameter));
}

} // namespace ampertrace
