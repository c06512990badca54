// Small controls of the meter panel: drawn lines, the bar's scale dots and the
// picture buttons with their hover and pressed faces.
#pragma once

#include <QPixmap>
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

// A picture button. Its face is one of up to three pictures: the normal face,
// the highlighted face while the pointer is over it, the pressed face while a
// mouse button is down on it. `clicked` follows a left button released over it.
class FaceButton : public QWidget
{
    Q_OBJECT
public:
    enum class Face { Normal, Highlighted, Pressed };

    // `bordered`: a single black line around the picture.
    FaceButton(const QPixmap &normal, bool bordered, QWidget *parent = nullptr);

    void setHighlightedFace(const QPixmap &face);
    void setPressedFace(const QPixmap &face);

    Face face() const { return m_face; }
    QPixmap facePixmap(Face face) const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool isOverFace(const QPoint &pos) const;
    void showFace(Face face);

    QPixmap m_normal;
    QPixmap m_highlighted;
    QPixmap m_pressed;
    bool m_bordered;
    Face m_face = Face::Normal;
};

} // namespace ampertrace
