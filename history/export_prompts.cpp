#include "history/export_prompts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>

#include <algorithm>

namespace ampertrace
{

ExportPrompts::ExportPrompts(QWidget &parent, std::function<void(const QString &)> tell)
    : m_parent(parent), m_tell(std::move(tell))
{
}

std::optional<ChosenFile> ExportPrompts::askSaveFile(const QString &title,
                                                     const QStringList &filters, int selected)
{
    // The extension of a filter: "(*.png)" gives "png".
    const auto extensionOf = [&filters](int filter) {
        const QString &text = filters.value(filter);
        const qsizetype star = text.lastIndexOf(QStringLiteral("(*."));
        return star < 0 ? QString() : text.mid(star + 3).chopped(1);
    };
    std::optional<ChosenFile> chosen;
    if (m_prompts.saveFile) {
        chosen = m_prompts.saveFile(title, filters, selected);
    } else {
        QFileDialog dialog(&m_parent, title);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.value(selected));
        // A name typed without an extension gets the chosen filter's, before
        // the dialog asks about replacing a file.
        dialog.setDefaultSuffix(extensionOf(selected));
        QObject::connect(
            &dialog, &QFileDialog::filterSelected, &dialog, [&](const QString &filter) {
                dialog.setDefaultSuffix(extensionOf(static_cast<int>(filters.indexOf(filter))));
            });
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        chosen = ChosenFile{
            dialog.selectedFiles().first(),
            static_cast<int>(std::max<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter())))};
    }
    if (!chosen || chosen->path.isEmpty())
        return std::nullopt;
    chosen->filter = std::clamp(chosen->filter, 0, static_cast<int>(filters.size()) - 1);
    // The file is of the format chosen, and its name says so: "view.svg"
    // saved as a PDF is "view.svg.pdf".
    const QString extension = extensionOf(chosen->filter);
    if (!extension.isEmpty() &&
        QFileInfo(chosen->path).suffix().compare(extension, Qt::CaseInsensitive) != 0) {
        chosen->path += u'.' + extension;
        // The dialog asked about the name chosen, not about this one.
        if (QFileInfo::exists(chosen->path)) {
            const bool replace =
                m_prompts.replaceFile
                    ? m_prompts.replaceFile(chosen->path)
                    : QMessageBox::question(
                          &m_parent, title,
                          QStringLiteral("%1 already exists.\nDo you want to replace it?")
                              .arg(QDir::toNativeSeparators(chosen->path)),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
            if (!replace)
                return std::nullopt;
        }
    }
    return chosen;
}

std::optional<QSize> ExportPrompts::askPictureSize(QSize suggested)
{
    if (m_prompts.pictureSize)
        return m_prompts.pictureSize(suggested);
    bool ok = false;
    const QString text = QInputDialog::getText(
        &m_parent, QStringLiteral("Picture size"), QStringLiteral("Width x height in pixels:"),
        QLineEdit::Normal, QStringLiteral("%1x%2").arg(suggested.width()).arg(suggested.height()),
        &ok);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^\\s*(\\d+)\\s*[xX×]\\s*(\\d+)\\s*$")).match(text);
    const std::optional<QSize> size =
        ok && m.hasMatch() ? std::optional(QSize(m.captured(1).toInt(), m.captured(2).toInt()))
                           : std::nullopt;
    if (ok && !size)
        m_tell(QStringLiteral("The size is two numbers, such as 1600x900."));
    return size;
}

} // namespace ampertrace
