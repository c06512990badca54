#include "history/picture_export.h"

#include "history/chart_widget.h"
#include "log/log_writers.h"

#include <algorithm>
#include <iterator>

namespace ampertrace
{

namespace
{

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

PictureExport::PictureExport(const std::vector<HistoryLane> &lanes, const HistoryChart &chart,
                             ExportPrompts &prompts, std::function<void(const QString &)> tell)
    : m_lanes(lanes), m_chart(chart), m_prompts(prompts), m_tell(std::move(tell))
{
}

void PictureExport::ask(PlotFormat format)
{
    if (m_lanes.empty())
        return;
    const std::optional<QSize> size = m_prompts.askPictureSize(m_chart.size());
    if (!size || size->width() < 200 || size->height() < 120 || size->width() > 20000 ||
        size->height() > 20000)
        return;
    // The three formats on offer, the one asked for first; the file is
    // written in the format of the filter chosen.
    const PlotFormat formats[] = {PlotFormat::Png, PlotFormat::Svg, PlotFormat::Pdf};
    const QStringList filters = {QStringLiteral("PNG pictures (*.png)"),
                                 QStringLiteral("SVG pictures (*.svg)"),
                                 QStringLiteral("PDF documents (*.pdf)")};
    const int selected = static_cast<int>(
        std::find(std::begin(formats), std::end(formats), format) - std::begin(formats));
    if (const std::optional<ChosenFile> chosen =
            m_prompts.askSaveFile(QStringLiteral("Export the view"), filters, selected))
        write(chosen->path, formats[chosen->filter], *size);
}

bool PictureExport::write(const QString &path, PlotFormat format, QSize size)
{
    ChartScene scene = m_chart.scene();
    scene.header = sceneHeader(scene, laneSessions(m_lanes));
    std::string bytes;
    std::string failure;
    WriteResult written = WriteResult::failure("");
    if (renderPlot(scene, size, format, bytes, failure))
        written = writeFileReplacing(pathFromUtf8(path.toStdString()), bytes);
    else
        written = WriteResult::failure(failure);
    if (!written)
        m_tell(QStringLiteral("The picture could not be saved.\n%1").arg(qs(written.error)));
    return static_cast<bool>(written);
}

} // namespace ampertrace
