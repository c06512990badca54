#include "datalog/key_toolbar.h"

#include <QIcon>
#include <QToolButton>

namespace ampertrace
{

KeyToolbar::KeyToolbar(QWidget *parent) : QWidget(parent) {}

QToolButton *KeyToolbar::addKey(const QString &key, const QPixmap &picture)
{
    auto *button = new QToolButton(this);
    button->setObjectName(key);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(QIcon(picture));
    button->setIconSize(picture.deviceIndependentSize().toSize());
    connect(button, &QToolButton::clicked, this, [this, key] { emit ButtonClick(key); });
    m_buttons.push_back(button);
    layOut();
    return button;
}

void KeyToolbar::layOut()
{
    if (m_buttons.empty())
        return;
    const int count = static_cast<int>(m_buttons.size());
    const int width = this->width() / count;
    for (int i = 0; i < count; ++i)
        m_buttons[static_cast<std::size_t>(i)]->setGeometry(i * width, 0, width, height());
}

QToolButton *KeyToolbar::button(const QString &key) const
{
    for (QToolButton *b : m_buttons)
        if (b->objectName() == key)
            return b;
    return nullptr;
}

void KeyToolbar::resizeEvent(QResizeEvent *)
{
    layOut();
}

} // namespace ampertrace
