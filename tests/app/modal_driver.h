// Answers the program's modal boxes and dialogs in tests, one after the
// other as they open, the way a user would: it finds the active modal widget
// and clicks or types into it.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace ampertrace::testing
{

class ModalDriver
{
public:
    struct Seen {
        QString kind; // "box" or "file"
        QString title;
        QString text;
        bool iconless = false;
        QMessageBox::StandardButtons buttons;
        QStringList buttonTexts; // the buttons of a box with buttons of its own
        QStringList wrappedLines; // lines of the text wider than the box: it breaks them
    };

    ModalDriver()
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this] { step(); });
        m_poll.start();
    }

    // The next message box: press `button`.
    void pressOnBox(QMessageBox::StandardButton button)
    {
        m_actions.push_back([this, button](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box)
                return false;
            m_seen.push_back({QStringLiteral("box"),
                              box->windowTitle(),
                              box->text(),
                              box->icon() == QMessageBox::NoIcon,
                              box->standardButtons(),
                              {},
                              wrappedLinesOf(*box)});
            box->done(button);
            return true;
        });
    }

    // The next message box: click the button whose text is `text` ("&Restore").
    void pressButtonNamed(const QString &text)
    {
        m_actions.push_back([this, text](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box)
                return false;
            QStringList texts;
            for (QAbstractButton *button : box->buttons())
                texts.push_back(button->text());
            m_seen.push_back({QStringLiteral("box"), box->windowTitle(), box->text(),
                              box->icon() == QMessageBox::NoIcon, box->standardButtons(), texts,
                              wrappedLinesOf(*box)});
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == text) {
                    button->click();
                    return true;
                }
            }
            box->reject();
            return true;
        });
    }

    // The next file dialog: choose `path`, or cancel when it is empty.
    void chooseFile(const QString &path)
    {
        m_actions.push_back([this, path](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            if (!dialog)
                return false;
            m_seen.push_back({QStringLiteral("file"),
                              dialog->windowTitle(),
                              dialog->nameFilters().join(QStringLiteral(";;")),
                              true,
                              {},
                              {},
                              {}});
            if (path.isEmpty()) {
                dialog->reject();
            } else {
                // Typed into the name box and confirmed, as a user does.
                dialog->selectFile(path);
                QMetaObject::invokeMethod(dialog, "accept");
            }
            return true;
        });
    }

    bool done() const { return m_actions.empty(); }
    const std::vector<Seen> &seen() const { return m_seen; }
    // A modal widget that no queued action expected.
    int unexpected() const { return m_unexpected; }

private:
    // The lines of a box's text that do not fit its width as laid out.
    static QStringList wrappedLinesOf(const QMessageBox &box)
    {
        QStringList wrapped;
        const auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        if (!label)
            return wrapped;
        const int width = label->contentsRect().width();
        for (const QString &line : box.text().split(u'\n'))
            if (label->fontMetrics().horizontalAdvance(line) > width)
                wrapped.push_back(line);
        return wrapped;
    }

    void step()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last)
            return;
        if (m_actions.empty() || !m_actions.front()(modal)) {
            ++m_unexpected;
            m_last = modal;
            // Leave nothing hanging: an unexpected box is closed.
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            return;
        }
        m_actions.pop_front();
        m_last = modal;
    }

    QTimer m_poll;
    QPointer<QWidget> m_last;
    std::deque<std::function<bool(QWidget *)>> m_actions;
    std::vector<Seen> m_seen;
    int m_unexpected = 0;
};

} // namespace ampertrace::testing
