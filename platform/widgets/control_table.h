// Windows with many fixed controls are laid out from a table: one row a
// control with its name, place in twips, face, font and colour. One loop makes
// the controls; tests read the same table.
#pragma once

#include "platform/widgets/svg_pixmap.h"

#include <QRect>
#include <QRgb>
#include <QString>

#include <span>

class QWidget;

namespace ampertrace
{

// Left, top, width and height in twips (1/1440 inch). A label of width 0 is
// sized to its text.
struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// A design type face (mapped to an installed one by font_map) and its size.
struct DesignFont {
    const char *family = nullptr; // none: the toolkit's font
    double points = 0;
    bool bold = false;
};

enum class ControlKind {
    Label,         // QLabel with `text`; `background` makes it opaque
    Picture,       // QLabel showing `face` at its top left
    TextBox,       // QLineEdit with `text`
    PushButton,    // QPushButton captioned `text`
    ComboBox,      // editable QComboBox, no inserting; the window fills the list
    PictureButton, // PictureButton with `face`, `hotFace`, `pressedFace`
    SolidLine,     // LineControl filling its rectangle in `colour`
    DottedLine,    // LineControl, dotted along its long side
    Dot,           // DotShape of diameter `place.width`, centred in its box
    SunkenBox,     // QFrame with a sunken single border, for a box of controls
};

enum class TextAlign { Left, Centre, Right };

inline constexpr QRgb kNoColour = 0; // fully transparent: no background of its own

struct ControlSpec {
    ControlKind kind = ControlKind::Label;
    const char *name = nullptr;
    int index = -1; // element of a control array: object name "name_index"
    TwipsRect place{};
    const char *text = "";
    DesignFont font{};
    QRgb colour = 0xFF000000; // text or line colour
    QRgb background = kNoColour;
    TextAlign align = TextAlign::Left;
    SvgFace face{};
    SvgFace hotFace{};     // while the pointer is over it
    SvgFace pressedFace{}; // while a mouse button is down on it
    bool bordered = false;
    bool hidden = false;
    bool handPointer = false;
    const char *toolTip = nullptr;
};

// A bordered picture button with the hand pointer: `face`, and `pressed`
// while a mouse button is down on it (none: no change).
ControlSpec framedPictureButton(const char *name, TwipsRect place, SvgFace face, SvgFace pressed);

// The object name of the control: "Label4", or "Label8_3" for element 3.
QString controlName(const ControlSpec &spec);

// The place in pixels at the given resolution.
QRect twipsRect(const TwipsRect &place, int dotsPerInchX, int dotsPerInchY);

// Makes the control of `spec` as a child of `parent`, placed, named and styled.
QWidget *createControl(const ControlSpec &spec, QWidget *parent);

// Makes every control of `table` in order (later rows lie on top).
void createControls(std::span<const ControlSpec> table, QWidget *parent);

} // namespace ampertrace
