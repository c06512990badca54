#include "user_prompts.h"

#include <QApplication>
#include <QMessageBox>

namespace ampertrace
{

namespace
{

QMessageBox::StandardButton ask(const std::string &title, const std::string &text,
                                QMessageBox::StandardButtons buttons)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title),
                    QString::fromStdString(text), buttons, QApplication::activeWindow());
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

bool QtUserPrompts::askYesNo(const std::string &title, const std::string &text)
{
    return ask(title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void QtUserPrompts::showMessage(const std::string &title, const std::string &text)
{
    ask(title, text, QMessageBox::Ok);
}

} // namespace ampertrace
