#include "artwork.h"

#include "svg_pixmap.h"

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
    return svgPixmap(QString::fromLatin1(file.path), QSize(file.width, file.height));
}

} // namespace ampertrace
