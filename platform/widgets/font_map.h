// The panel is designed with Windows type faces; this maps each to the
// nearest face installed from the Debian font packages, in one place.
#pragma once

#include <QFont>
#include <QString>

namespace ampertrace
{

// The installed family used for a design family:
//   "Arial"                -> Liberation Sans (fonts-liberation2, same metrics)
//   "MS Sans Serif"        -> Liberation Sans (fonts-liberation2)
//   "Franklin Gothic Book" -> Nimbus Sans Narrow (fonts-urw-base35), else
//                             DejaVu Sans Condensed (fonts-dejavu-core)
//   "MS Serif"             -> Liberation Serif (fonts-liberation2), else DejaVu Serif
// A family not in the map is returned unchanged.
QString installedFamily(const QString &designFamily);

// A font of the design family at `points` (72 points to the inch, so 9.75 pt
// is 13 pixels at 96 dpi).
QFont designFont(const QString &designFamily, double points, bool bold = false);

} // namespace ampertrace
