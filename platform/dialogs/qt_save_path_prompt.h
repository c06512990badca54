// The save question on Qt's own file dialog.
#pragma once

#include "log/save_path_prompt.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <string_view>

namespace ampertrace
{

class QtSavePathPrompt : public SavePathPrompt
{
public:
    // The dialog is modal over `parent` (or the application when there is none).
    explicit QtSavePathPrompt(QWidget *parent = nullptr);

    // A save dialog titled "Save" with the given filter and no default
    // extension; an existing file is replaced only after the dialog's own
    // question was answered Yes. Gives the path as chosen, or nothing when
    // the user cancelled or chose no name.
    std::optional<std::string> askSavePath(const std::string &filter) override;

private:
    QPointer<QWidget> m_parent;
};

// "text files (*.txt)|*.txt" as Qt writes it: "text files (*.txt)". Several
// description|pattern pairs become Qt filters separated by ";;"; a
// description without its pattern in parentheses gets it appended.
QString qtNameFilter(std::string_view filter);

} // namespace ampertrace
