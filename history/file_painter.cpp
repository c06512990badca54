#include "history/file_painter.h"

#include "history/local_time.h"

#include <QBuffer>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

namespace ampertrace
{

namespace
{

// Resolution of the SVG and PDF files: one pixel of the window is 1/96 inch.
constexpr int kDotsPerInch = 96;

} // namespace

bool renderPlot(const ChartScene &scene, QSize size, PlotFormat format, std::string &bytes,
                std::string &failure)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    const QRect area(QPoint(0, 0), size);
    bool drawn = false;
    switch (format) {
    case PlotFormat::Png: {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            paintChart(painter, scene, area);
        }
        drawn = image.save(&buffer, "PNG");
        break;
    }
    case PlotFormat::Svg: {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(area);
        svg.setResolution(kDotsPerInch);
        svg.setTitle(QString::fromStdString(scene.header));
        QPainter painter;
        drawn = painter.begin(&svg);
        if (drawn) {
            paintChart(painter, scene, area);
            drawn = painter.end();
        }
        break;
    }
    case PlotFormat::Pdf: {
        QPdfWriter pdf(&buffer);
        pdf.setResolution(kDotsPerInch);
        pdf.setPageSize(QPageSize(
            QSizeF(size.width() * 72.0 / kDotsPerInch, size.height() * 72.0 / kDotsPerInch),
            QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setTitle(QString::fromStdString(scene.header));
        QPainter painter;
        drawn = painter.begin(&pdf);
        if (drawn) {
            paintChart(painter, scene, area);
            drawn = painter.end();
        }
        break;
    }
    }
    if (!drawn || data.isEmpty()) {
        failure = "the chart could not be drawn";
        return false;
    }
    bytes.assign(data.constData(), static_cast<std::size_t>(data.size()));
    return true;
}

std::string laneName(std::int64_t session, const Series &series, bool simulated)
{
    return "Session " + std::to_string(session) + ": " + series.quantity() +
           (simulated ? " (SIMULATED)" : "");
}

ChartLane laneOfSession(const SessionData &data, const Series &series)
{
    ChartLane lane;
    lane.series = &series;
    lane.name = laneName(data.summary.id, series, data.summary.info.simulated);
    lane.gaps = data.gaps();
    lane.alarms = data.alarms();
    return lane;
}

std::string sceneHeader(const ChartScene &scene, const std::vector<std::int64_t> &sessions)
{
    std::string text = sessions.size() == 1 ? "Session " : "Sessions ";
    for (std::size_t i = 0; i < sessions.size(); ++i)
        text += (i == 0 ? "" : ", ") + std::to_string(sessions[i]);
    return text + ": " + spanText(scene.fromMs, scene.toMs);
}

} // namespace ampertrace
