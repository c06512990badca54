// A row of picture buttons that reports the key of the one clicked.
#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <vector>

class QToolButton;

namespace ampertrace
{

class KeyToolbar : public QWidget
{
    Q_OBJECT

public:
    explicit KeyToolbar(QWidget *parent = nullptr);

    // Appends a button showing `picture`; its object name is `key`.
    QToolButton *addKey(const QString &key, const QPixmap &picture);
    // Lays the buttons out side by side, each as wide as the toolbar allows.
    void layOut();

    QToolButton *button(const QString &key) const;

signals:
    void ButtonClick(const QString &key);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::vector<QToolButton *> m_buttons;
};

} // namespace ampertrace
