// The program's one picture button: a face picture that clicks.
#pragma once

#include <QPixmap>
#include <QWidget>

namespace ampertrace
{

// Its face is one of up to three pictures: the normal face, the highlighted
// face while the pointer is over it, the pressed face while a mouse button is
// down on it. `clicked` follows a left button released over it. A disabled
// button keeps its face and takes no clicks.
class PictureButton : public QWidget
{
    Q_OBJECT
public:
    enum class Face { Normal, Highlighted, Pressed };

    // `bordered`: a single black line around the picture. The button takes the
    // picture's size (plus the border); a layout may give it another.
    explicit PictureButton(const QPixmap &normal, bool bordered = false, QWidget *parent = nullptr);

    void setNormalFace(const QPixmap &face);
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
