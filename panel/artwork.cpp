#include "artwork.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace ampertrace
{

namespace
{

struct ArtworkFile {
    const char *path;
    int width;
    int height;
};

ArtworkFile artworkFile(Artwork art)
{
    switch (art) {
    case Artwork::MeterFace:
        return {":/panel/meter_face.svg", 500, 600};
    case Artwork::PageFirst:
        return {":/panel/page_first.svg", 60, 21};
    case Artwork::PageFirstHot:
        return {":/panel/page_first_hot.svg", 60, 21};
    case Artwork::PagePrevious:
        return {":/panel/page_previous.svg", 60, 21};
    case Artwork::PagePreviousHot:
        return {":/panel/page_previous_hot.svg", 60, 21};
    case Artwork::PageNewest:
        return {":/panel/page_newest.svg", 60, 21};
    case Artwork::PageNewestHot:
        return {":/panel/page_newest_hot.svg", 60, 21};
    case Artwork::PageNext:
        return {":/panel/page_next.svg", 60, 21};
    case Artwork::PageNextHot:
        return {":/panel/page_next_hot.svg", 60, 21};
    case Artwork::PageLast:
        return {":/panel/page_last.svg", 60, 21};
    case Artwork::PageLastHot:
        return {":/panel/page_last_hot.svg", 60, 21};
    case Artwork::GraphWindow:
        return {":/panel/graph_window.svg", 40, 40};
    case Artwork::ZoomIn:
        return {":/panel/zoom_in.svg", 40, 40};
    case Artwork::ZoomInPressed:
        return {":/panel/zoom_in_pressed.svg", 40, 40};
    case Artwork::ZoomOut:
        return {":/panel/zoom_out.svg", 40, 40};
    case Artwork::ZoomOutPressed:
        return {":/panel/zoom_out_pressed.svg", 40, 40};
    case Artwork::Diode:
        return {":/panel/diode.svg", 30, 15};
    case Artwork::Continuity:
        return {":/panel/continuity.svg", 30, 15};
    case Artwork::HandCursor:
        return {":/panel/hand_cursor.svg", 32, 32};
    }
    return {":/panel/meter_face.svg", 500, 600};
}

} // namespace

QSize artworkSize(Artwork art)
{
    const ArtworkFile file = artworkFile(art);
    return {file.width, file.height};
}

QPixmap artworkPixmap(Artwork art)
{
    const ArtworkFile file = artworkFile(art);
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const QString key =
        QStringLiteral("ampertrace-panel:%1@%2").arg(QLatin1String(file.path)).arg(ratio);

    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;

    pixmap = QPixmap(QSize(file.width, file.height) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer{QString::fromLatin1(file.path)};
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, file.width, file.height));
    painter.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QCursor handCursor()
{
    // Finger tip of the drawing.
    return QCursor(artworkPixmap(Artwork::HandCursor), 11, 1);
}

} // namespace ampertrace
