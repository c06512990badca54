// The save dialog on Qt's file dialog, driven headless: a timer finds the
// modal dialog, checks how it is set up, and types a name or cancels.
#include "platform/dialogs/qt_save_path_prompt.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <memory>
#include <vector>

namespace ampertrace
{
namespace
{

TEST(QtNameFilter, ConvertsDescriptionPatternPairs)
{
    const struct {
        const char *filter;
        const char *qt;
    } cases[] = {
        {"text files (*.txt)|*.txt", "text files (*.txt)"},
        {"csv files (*.csv)|*.csv", "csv files (*.csv)"},
        {"Text|*.txt", "Text (*.txt)"},
        {"Pictures|*.png;*.jpg", "Pictures (*.png *.jpg)"},
        {"All files (*.*)|*.*|Text|*.txt", "All files (*.*);;Text (*.txt)"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qtNameFilter(c.filter).toStdString(), c.qt) << c.filter;
}

class SavePathPromptTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The file dialog remembers its last folder in Qt's own settings file:
        // keep that in a folder of ours, away from the user's settings.
        settingsDir = new QTemporaryDir;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir->path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir->path());
    }
    static void TearDownTestSuite()
    {
        delete settingsDir;
        settingsDir = nullptr;
    }

    // Runs `act` on the first modal dialog that appears; any further modal
    // box (an overwrite question) is noted and closed so the test cannot hang.
    void whenDialogOpens(std::function<void(QFileDialog *)> act)
    {
        auto *timer = new QTimer(qApp);
        timer->setInterval(20);
        auto handled = std::make_shared<bool>(false);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, handled, act] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            if (*handled || !dialog) {
                ++extraModals;
                modal->close();
                return;
            }
            // Keys go where a user's would only once the dialog has the focus.
            if (!dialog->isActiveWindow()) {
                dialog->activateWindow();
                return;
            }
            *handled = true;
            act(dialog);
        });
        timer->start();
        timers.push_back(timer);
    }

    // Answers the modal windows that come up one after another: step i acts
    // on the i-th, a widget of the kind it names, once that is the active
    // window. The act runs after the timer's slot has returned, so a question
    // that the act itself opens is answered by the next step. A modal window
    // beyond the steps is counted and closed so the test cannot hang.
    struct Step {
        const char *kind; // class name, such as "QFileDialog"
        std::function<void(QWidget *)> act;
    };
    void answerInTurn(std::vector<Step> steps)
    {
        auto *timer = new QTimer(qApp);
        timer->setInterval(20);
        auto pending = std::make_shared<std::vector<Step>>(std::move(steps));
        auto next = std::make_shared<std::size_t>(0);
        auto acting = std::make_shared<bool>(false);
        QObject::connect(timer, &QTimer::timeout, timer, [this, pending, next, acting] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || *acting)
                return;
            if (*next >= pending->size()) {
                ++extraModals;
                modal->close();
                return;
            }
            const Step &step = (*pending)[*next];
            if (!modal->inherits(step.kind))
                return;
            if (!modal->isActiveWindow()) {
                modal->activateWindow();
                return;
            }
            *acting = true;
            ++*next;
            ++stepsTaken;
            QTimer::singleShot(0, modal, [modal, act = step.act, acting] {
                *acting = false;
                act(modal);
            });
        });
        timer->start();
        timers.push_back(timer);
    }

    // A file of ours with some content, to be chosen in the dialog.
    QString existingFile(const QString &name)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
        return path;
    }

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    void TearDown() override
    {
        for (QTimer *timer : timers)
            delete timer;
    }

    static inline QTemporaryDir *settingsDir = nullptr;
    QTemporaryDir dir;
    QtSavePathPrompt prompt;
    int extraModals = 0;
    int stepsTaken = 0;
    std::vector<QTimer *> timers;
};

// Types the name as a user would (ASCII) or enters it at once (other
// characters, which the test key events cannot type), then presses Return.
void typeAndAccept(QFileDialog *dialog, const QString &name)
{
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->clear();
    bool ascii = true;
    for (const QChar c : name)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        QTest::keyClicks(edit, name);
    else
        edit->setText(name);
    // The name completer may have opened its list; Return belongs to the dialog.
    if (QCompleter *completer = edit->completer())
        completer->popup()->hide();
    QTest::keyClick(edit, Qt::Key_Return);
}

TEST_F(SavePathPromptTest, IsASaveDialogTitledSaveWithTheGivenFilter)
{
    ASSERT_TRUE(dir.isValid());
    bool checked = false;
    whenDialogOpens([&](QFileDialog *dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save"));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("text files (*.txt)")});
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_TRUE(dialog->defaultSuffix().isEmpty());
        EXPECT_TRUE(dialog->isModal());
        checked = true;
        typeAndAccept(dialog, dir.filePath(QStringLiteral("report")));
    });
    const std::optional<std::string> path = prompt.askSavePath("text files (*.txt)|*.txt");
    EXPECT_TRUE(checked);
    ASSERT_TRUE(path.has_value());
    // No extension added: the path is used exactly as typed.
    EXPECT_EQ(*path, QFile::encodeName(dir.filePath(QStringLiteral("report"))).toStdString());
    EXPECT_EQ(extraModals, 0);
}

// The dialog's own question before an existing file is replaced: Yes gives
// the path, No leaves the dialog open for another name. Choosing a file never
// touches it; the caller writes it.
TEST_F(SavePathPromptTest, AnExistingFileIsChosenOnlyAfterYesToTheQuestion)
{
    const QString existing = existingFile(QStringLiteral("old data.csv"));
    QString question;
    answerInTurn({
        {"QFileDialog",
         [&](QWidget *modal) {
             auto *dialog = static_cast<QFileDialog *>(modal);
             EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("csv files (*.csv)")});
             typeAndAccept(dialog, existing);
         }},
        {"QMessageBox",
         [&](QWidget *modal) {
             auto *box = static_cast<QMessageBox *>(modal);
             question = box->text();
             ASSERT_NE(box->button(QMessageBox::Yes), nullptr);
             box->button(QMessageBox::Yes)->click();
         }},
    });
    const std::optional<std::string> path = prompt.askSavePath("csv files (*.csv)|*.csv");
    EXPECT_EQ(stepsTaken, 2) << "the question came";
    EXPECT_TRUE(question.contains(QStringLiteral("old data.csv"))) << question.toStdString();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, QFile::encodeName(existing).toStdString());
    EXPECT_EQ(extraModals, 0);
    EXPECT_EQ(contents(existing), QByteArray("old"));
}

TEST_F(SavePathPromptTest, NoToTheQuestionKeepsTheDialogOpenForAnotherName)
{
    const QString existing = existingFile(QStringLiteral("report.txt"));
    const QString fresh = dir.filePath(QStringLiteral("report 2.txt"));
    answerInTurn({
        {"QFileDialog",
         [&](QWidget *modal) { typeAndAccept(static_cast<QFileDialog *>(modal), existing); }},
        {"QMessageBox",
         [&](QWidget *modal) {
             auto *box = static_cast<QMessageBox *>(modal);
             ASSERT_NE(box->button(QMessageBox::No), nullptr);
             box->button(QMessageBox::No)->click();
         }},
        // Still the same dialog: a name that does not exist goes without a question.
        {"QFileDialog",
         [&](QWidget *modal) { typeAndAccept(static_cast<QFileDialog *>(modal), fresh); }},
    });
    const std::optional<std::string> path = prompt.askSavePath("text files (*.txt)|*.txt");
    EXPECT_EQ(stepsTaken, 3);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, QFile::encodeName(fresh).toStdString());
    EXPECT_EQ(extraModals, 0);
    EXPECT_EQ(contents(existing), QByteArray("old"));
}

TEST_F(SavePathPromptTest, CancelGivesNothing)
{
    whenDialogOpens([&](QFileDialog *dialog) {
        // Typed, then cancelled: still nothing.
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, QStringLiteral("report.txt"));
        QTest::keyClick(edit, Qt::Key_Escape);
    });
    EXPECT_EQ(prompt.askSavePath("text files (*.txt)|*.txt"), std::nullopt);
    EXPECT_EQ(extraModals, 0);
}

TEST_F(SavePathPromptTest, ANameWithNonAsciiCharactersComesBackAsUtf8)
{
    const QString name = dir.filePath(QStringLiteral("Messung 5 kΩ.txt"));
    whenDialogOpens([&](QFileDialog *dialog) { typeAndAccept(dialog, name); });
    const std::optional<std::string> path = prompt.askSavePath("text files (*.txt)|*.txt");
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, name.toStdString());
}

} // namespace
} // namespace ampertrace
