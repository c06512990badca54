#include "platform/dialogs/qt_save_path_prompt.h"

#include <QFile>
#include <QFileDialog>
#include <QStringList>

namespace ampertrace
{

QtSavePathPrompt::QtSavePathPrompt(QWidget *parent) : m_parent(parent) {}

std::optional<std::string> QtSavePathPrompt::askSavePath(const std::string &filter)
{
    QFileDialog dialog(m_parent, QStringLiteral("Save"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Choosing an existing file asks the dialog's own question before it is
    // replaced: a slip of the mouse must not lose a report. No leaves the
    // dialog open for another name.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QString()); // the path is used exactly as chosen
    const QString nameFilter = qtNameFilter(filter);
    if (!nameFilter.isEmpty())
        dialog.setNameFilter(nameFilter);

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return std::nullopt;
    return QFile::encodeName(files.first()).toStdString();
}

QString qtNameFilter(std::string_view filter)
{
    const QStringList parts =
        QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size())).split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString description = parts.at(i).trimmed();
        const QString pattern = i + 1 < parts.size() ? parts.at(i + 1).trimmed() : QString();
        if (description.isEmpty() && pattern.isEmpty())
            continue;
        if (pattern.isEmpty() || description.contains(u'('))
            filters << (description.isEmpty() ? pattern : description);
        else if (description.isEmpty())
            filters << pattern;
        else
            filters << description + QStringLiteral(" (") + QString(pattern).replace(u';', u' ') +
                           u')';
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace ampertrace
