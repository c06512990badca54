// The questions the history window asks before an export: a file to save to
// among the formats on offer, with the extension of the one chosen, and the
// size of a picture. Left empty, HistoryPrompts are the toolkit's file dialog
// and boxes; tests give their own answers.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace ampertrace
{

// A file chosen to save to, and which of the offered filters it was chosen under.
struct ChosenFile {
    QString path;
    int filter = 0;
};

// The window's questions: a file to save to (among `filters`, the one at
// `selected` offered first), the size of a picture, whether to replace a
// file that exists under a name the window completed with its extension.
// Left empty, the toolkit's file dialog and boxes.
struct HistoryPrompts {
    std::function<std::optional<ChosenFile>(const QString &title, const QStringList &filters,
                                            int selected)>
        saveFile;
    std::function<std::optional<QSize>(QSize suggested)> pictureSize;
    std::function<bool(const QString &path)> replaceFile;
};

class ExportPrompts
{
public:
    // Boxes open over `parent`; `tell` says what was wrong with an answer.
    ExportPrompts(QWidget &parent, std::function<void(const QString &)> tell);

    void setPrompts(HistoryPrompts prompts) { m_prompts = std::move(prompts); }

    // Asks for a file among `filters`; the path ends with the extension of
    // the filter chosen (added where it did not), and a file that exists
    // under a name completed so is replaced only when the user agrees.
    std::optional<ChosenFile> askSaveFile(const QString &title, const QStringList &filters,
                                          int selected);
    // Asks for the size of a picture, `suggested` offered; none when the
    // question was cancelled or the answer is no size.
    std::optional<QSize> askPictureSize(QSize suggested);

private:
    QWidget &m_parent;
    std::function<void(const QString &)> m_tell;
    HistoryPrompts m_prompts;
};

} // namespace ampertrace
