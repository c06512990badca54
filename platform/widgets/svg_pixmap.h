// Pictures drawn from SVG resources, rendered once at the size a control shows them.
#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

namespace ampertrace
{

// The SVG at `resourcePath` rendered at `size` pixels (for the screen's pixel
// ratio); rendered once and then kept in the pixmap cache.
QPixmap svgPixmap(const QString &resourcePath, QSize size);

} // namespace ampertrace
