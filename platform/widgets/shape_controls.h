// Drawn controls: straight lines (solid or dotted) and filled dots.
#pragma once

#include <QWidget>

namespace ampertrace
{

// A straight line as a control of its own: it fills its rectangle (solid) or
// draws a dotted line along its long side. Shown and hidden like any control.
class LineControl : public QWidget
{
    Q_OBJECT
public:
    enum class Style { Solid, Dotted };

    LineControl(const QColor &color, Style style, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    Style m_style;
};

// A solid filled circle of a given diameter, centred in its box.
class DotShape : public QWidget
{
    Q_OBJECT
public:
    DotShape(int diameter, const QColor &color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_diameter;
    QColor m_color;
};

} // namespace ampertrace
