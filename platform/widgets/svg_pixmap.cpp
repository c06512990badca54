#include "svg_pixmap.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace ampertrace
{

QPixmap svgPixmap(const QString &resourcePath, QSize size)
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const QString key = QStringLiteral("ampertrace-svg:%1@%2x%3@%4")
                            .arg(resourcePath)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio);

    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;

    pixmap = QPixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer{resourcePath};
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
    painter.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace ampertrace
