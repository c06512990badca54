// The panel's own artwork: SVG pictures compiled into the program, each with
// the size at which the panel shows it.
#pragma once

#include "platform/widgets/svg_pixmap.h"

namespace ampertrace
{

inline constexpr SvgFace kMeterFaceArt{":/panel/meter_face.svg", 500, 600}; // the whole panel

// Page buttons, 60 x 21, normal and highlighted.
inline constexpr SvgFace kPageFirstArt{":/panel/page_first.svg", 60, 21};
inline constexpr SvgFace kPageFirstHotArt{":/panel/page_first_hot.svg", 60, 21};
inline constexpr SvgFace kPagePreviousArt{":/panel/page_previous.svg", 60, 21};
inline constexpr SvgFace kPagePreviousHotArt{":/panel/page_previous_hot.svg", 60, 21};
inline constexpr SvgFace kPageNewestArt{":/panel/page_newest.svg", 60, 21};
inline constexpr SvgFace kPageNewestHotArt{":/panel/page_newest_hot.svg", 60, 21};
inline constexpr SvgFace kPageNextArt{":/panel/page_next.svg", 60, 21};
inline constexpr SvgFace kPageNextHotArt{":/panel/page_next_hot.svg", 60, 21};
inline constexpr SvgFace kPageLastArt{":/panel/page_last.svg", 60, 21};
inline constexpr SvgFace kPageLastHotArt{":/panel/page_last_hot.svg", 60, 21};

// 40 x 40 faces of the graph window button and the zoom buttons.
inline constexpr SvgFace kGraphWindowArt{":/panel/graph_window.svg", 40, 40};
inline constexpr SvgFace kZoomInArt{":/panel/zoom_in.svg", 40, 40};
inline constexpr SvgFace kZoomInPressedArt{":/panel/zoom_in_pressed.svg", 40, 40};
inline constexpr SvgFace kZoomOutArt{":/panel/zoom_out.svg", 40, 40};
inline constexpr SvgFace kZoomOutPressedArt{":/panel/zoom_out_pressed.svg", 40, 40};

// 30 x 15 function symbols.
inline constexpr SvgFace kDiodeArt{":/panel/diode.svg", 30, 15};
inline constexpr SvgFace kContinuityArt{":/panel/continuity.svg", 30, 15};

} // namespace ampertrace
