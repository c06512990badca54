// The panel's own artwork: SVG pictures compiled into the program, rendered
// once at the size each control shows them.
#pragma once

#include <QPixmap>
#include <QSize>

namespace ampertrace
{

enum class Artwork {
    MeterFace, // 500 x 600 background of the whole panel
    PageFirst, // page buttons, 60 x 21, normal and highlighted
    PageFirstHot,
    PagePrevious,
    PagePreviousHot,
    PageNewest,
    PageNewestHot,
    PageNext,
    PageNextHot,
    PageLast,
    PageLastHot,
    GraphWindow, // 40 x 40 faces
    ZoomIn,
    ZoomInPressed,
    ZoomOut,
    ZoomOutPressed,
    Diode, // 30 x 15 function symbols
    Continuity,
};

// The picture's natural size in pixels.
QSize artworkSize(Artwork art);

// The picture rendered at its natural size (for the screen's pixel ratio);
// rendered once and then kept in the pixmap cache.
QPixmap artworkPixmap(Artwork art);

} // namespace ampertrace
