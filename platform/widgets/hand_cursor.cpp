/*
 * Makes the hand cursor from its SVG artwork, drawn at 32 by 32 pixels.
 */
#include "platform/widgets/hand_cursor.h"

#include "platform/widgets/svg_pixmap.h"

namespace ampertrace
{

QCursor handCursor()
{
    // Hot spot offset from the picture's top-left corner.
    constexpr int kFingerTipX = 11;
    constexpr int kFingerTipY = 1;
    return QCursor(svgPixmap(QStringLiteral(":/widgets/hand_cursor.svg"), QSize(32, 32)),
                   kFingerTipX, kFingerTipY);
}

} // namespace ampertrace
