// Pictures drawn from SVG resources, rendered once at the size a control shows them.
#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

namespace ampertrace
{

// One piece of SVG artwork and the size in pixels at which a control shows it.
struct SvgFace {
    const char *path = nullptr; // resource path; none: no face
    int width = 0;
    int height = 0;
};

// A picture of `size` pixels (for the screen's pixel ratio) showing the SVG at
// `resourcePath` as large as fits, centred, keeping its proportions (art drawn
// for the size fills it exactly); rendered once and then kept in the pixmap cache.
// This is the one way the windows draw their SVG artwork.
QPixmap svgPixmap(const QString &resourcePath, QSize size);

// The face at its size; a null pixmap for no face.
QPixmap svgPixmap(const SvgFace &face);

} // namespace ampertrace
