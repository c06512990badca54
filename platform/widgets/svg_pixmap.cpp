#include "svg_pixmap.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>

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
    const QSizeF natural = renderer.viewBoxF().size();
    if (renderer.isValid() && !natural.isEmpty()) {
        const QSizeF fitted = natural.scaled(QSizeF(size), Qt::KeepAspectRatio);
        const QPointF topLeft(std::floor((size.width() - fitted.width()) / 2.0),
                              std::floor((size.height() - fitted.height()) / 2.0));
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(topLeft, fitted));
    }
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QPixmap svgPixmap(const SvgFace &face)
{
    if (face.path == nullptr)
        return {};
    return svgPixmap(QString::fromLatin1(face.path), QSize(face.width, face.height));
}

} // namespace ampertrace
