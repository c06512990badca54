#include "datalog/user_prompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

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

bool QtUserPrompts::askChoice(const std::string &title, const std::string &text,
                              const std::string &first, const std::string &second)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title),
                    QString::fromStdString(text), QMessageBox::NoButton,
                    QApplication::activeWindow());
    QPushButton *firstButton =
        box.addButton(QString::fromStdString(first), QMessageBox::AcceptRole);
    box.addButton(QString::fromStdString(second), QMessageBox::RejectRole);
    box.setDefaultButton(firstButton);
    box.exec();
    return box.clickedButton() == firstButton;
}

void QtUserPrompts::tellWithoutWaiting(const std::string &title, const std::string &text)
{
    auto *box = new QMessageBox(QMessageBox::NoIcon, QString::fromStdString(title),
                                QString::fromStdString(text), QMessageBox::Ok,
                                QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

} // namespace ampertrace
