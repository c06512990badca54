/*
 * Builds the meter panel's control table once and hands it out through panelLayout. makeLayout
 * appends one ControlSpec per control in creation order. Small helpers build the repeated shapes
 * (captions, hidden indicators, page buttons, framed buttons), and loops build the bar segments,
 * scale texts, dots and Y-axis numbers. Places are in twips as left, top, width, height, with a
 * zero width and height left for controls sized to their text. Controls that share a name carry an
 * index, and ShowForm looks those up as name_index. Many controls start hidden and are shown by
 * ShowForm's online look or by a reading.
 */
#include "panel/panel_layout.h"

#include "panel/artwork.h"

#include <vector>

namespace ampertrace
{

namespace
{

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kYellow = 0xFFFFFF00;
constexpr QRgb kDarkRed = 0xFFC00000;

constexpr const char *kSansSerif = "MS Sans Serif";
constexpr DesignFont kCaption{kSansSerif, 9.75}; // captions
constexpr DesignFont kCaptionBold{kSansSerif, 9.75, true};
constexpr DesignFont kSmall{kSansSerif, 8.25};          // text boxes, the list
constexpr DesignFont kAxisBold{kSansSerif, 8.25, true}; // axis numbers

using K = ControlKind;

// A label sized to its text.
ControlSpec label(const char *name, int index, int left, int top, const char *text, DesignFont font,
                  QRgb colour = kBlack)
{
    // Callers pass index -1 for a single control, which ShowForm::findControls looks up by its
    // bare name; the colour defaults to black.
    ControlSpec spec;
    spec.name = name;
    spec.index = index;
    spec.place = {left, top, 0, 0};
    spec.text = text;
    spec.font = font;
    spec.colour = colour;
    return spec;
}

// A status indicator: white on a black box, sized to its text, hidden.
ControlSpec indicator(const char *name, const char *text, int left, int top)
{
    // Built on label, so it keeps the zero-size place; ShowForm later shows each indicator from
    // the matching flag of a reading.
    ControlSpec spec = label(name, -1, left, top, text, kCaptionBold, kWhite);
    spec.background = kBlack;
    spec.hidden = true;
    return spec;
}

// All five page buttons share the top 3960, the row of the scale list and its Y: caption, so only
// the left, the two faces and the tool tip vary; ShowForm connects each one by name to a
// PageOperations call.
ControlSpec pageButton(const char *name, int left, SvgFace face, SvgFace hot, const char *tip)
{
    ControlSpec spec;
    spec.kind = K::PictureButton;
    spec.name = name;
    spec.place = {left, 3960, 0, 0}; // sized to its 60 x 21 face
    spec.face = face;
    spec.hotFace = hot;
    spec.handPointer = true;
    spec.toolTip = tip;
    return spec;
}

// The framed buttons stand in one column at left 6780, each 630 twips square, so the tops 5040,
// 5760 and 6480 leave 90 twips between them.
ControlSpec framedButton(const char *name, int top, SvgFace face, SvgFace pressed)
{
    return framedPictureButton(name, {6780, top, 630, 630}, face, pressed);
}

std::vector<ControlSpec> makeLayout()
{
    // The vector order is the creation order, so a later entry lies on top of an earlier one where
    // they overlap, as the OFFLINE caption Label5 does over the readout Label4.
    std::vector<ControlSpec> t;
    const auto add = [&t](ControlSpec spec) { t.push_back(spec); };

    // The readout: function, range, value, unit, indicators and symbols.
    add({.name = "Label2",
         .place = {0, 360, 4455, 255},
         .font = kCaption,
         .colour = kYellow,
         .hidden = true});
    add({.name = "rangelabel", .place = {0, 3120, 3375, 255}, .font = kCaption, .colour = kYellow});
    add({.name = "Label1", .place = {1440, 765, 855, 255}, .font = kCaption});
    add(indicator("Label18", "AUTO", 600, 720));
    add(indicator("Label19", "HOLD", 2520, 720));
    add(indicator("Label20", "MAX", 3240, 720));
    add(indicator("Label21", "MIN", 3840, 720));
    add(indicator("Label22", "REL", 4320, 720));
    add(indicator("Label23", "Pmax", 4920, 720));
    add(indicator("Label24", "Pmin", 5640, 720));
    add(indicator("Label16", "DC", 240, 1200));
    add(indicator("Label17", "AC", 240, 1800));
    add({.kind = K::Picture,
         .name = "Picture7",
         .place = {1320, 720, 495, 255},
         .face = kDiodeArt,
         .hidden = true});
    add({.kind = K::Picture,
         .name = "Picture8",
         .place = {1920, 720, 495, 255},
         .face = kContinuityArt,
         .hidden = true});
    add({.name = "Label4",
         .place = {240, 840, 6615, 1455},
         .text = "0.0000",
         .font = {"Arial", 72},
         .align = TextAlign::Centre,
         .hidden = true});
    add({.name = "Label3",
         .place = {6480, 1680, 1335, 255},
         .text = "UNIT",
         .font = kCaptionBold,
         .hidden = true});
    add({.name = "Label5",
         .place = {960, 720, 5535, 1695},
         .text = "OFFLINE",
         .font = {"Franklin Gothic Book", 72, true},
         .colour = kDarkRed});

    // The bar graph: 41 segments (longer at every fifth and tenth), the minus
    // bar and the scale below with its dots.
    for (int i = 0; i < 41; ++i) {
        // Every tenth segment reaches 2760, every other fifth one 2700 and the rest 2640; for
        // example i = 15 gives 2700, so a segment 180 tall at left 1080 + 1800 = 2880. Segments
        // stand 120 apart, so the last, i = 40, starts at 5880.
        const int bottom = i % 10 == 0 ? 2760 : (i % 5 == 0 ? 2700 : 2640);
        add({.kind = K::SolidLine,
             .name = "Lineshow",
             .index = i,
             .place = {1080 + 120 * i, 2520, 30, bottom - 2520},
             .hidden = true});
    }
    // The minus bar lies left of the first segment, level with the bar; ShowForm shows it only for
    // a negative value.
    add({.kind = K::SolidLine, .name = "LineHH", .place = {750, 2600, 210, 30}, .hidden = true});
    // The five scale texts sit under segments 0, 10, 20, 30 and 40; ShowForm replaces texts 1 to 4
    // from the reading's full scale and keeps text 0.
    const std::array<int, 5> scaleLefts{1035, 2220, 3420, 4605, 5805};
    const std::array<const char *, 5> scaleTexts{"0", "10", "20", "30", "40"};
    for (std::size_t i = 0; i < scaleLefts.size(); ++i) {
        ControlSpec spec =
            label("labelline", static_cast<int>(i), scaleLefts[i], 2880, scaleTexts[i], kSmall);
        spec.hidden = true;
        add(spec);
    }
    // The four dots lie between the scale texts, under segments 5, 15, 25 and 35.
    const std::array<int, 4> dotLefts{1665, 2865, 4065, 5265};
    for (std::size_t i = 0; i < dotLefts.size(); ++i)
        add({.kind = K::Dot,
             .name = "Shapeline",
             .index = static_cast<int>(i),
             .place = {dotLefts[i], 2880, 60, 255},
             .hidden = true});

    // MIN and MAX with their RESET button.
    add(label("Label10", -1, 480, 3645, "MIN:", kCaption));
    // The MIN and MAX boxes start at "0", the same text RESET writes back.
    add({.kind = K::TextBox,
         .name = "TextMIN",
         .place = {960, 3600, 1695, 285},
         .text = "0",
         .font = kSmall});
    add(label("Label11", -1, 2760, 3645, "MAX:", kCaption));
    add({.kind = K::TextBox,
         .name = "TextMAX",
         .place = {3240, 3600, 1695, 285},
         .text = "0",
         .font = kSmall});
    add({.kind = K::PushButton,
         .name = "Command1",
         .place = {5040, 3600, 975, 300},
         .text = "RESET",
         .font = {"MS Serif", 9.75}});

    // The scale list and its caption, the page buttons and the chart box.
    add({.name = "Label8",
         .index = 8,
         .place = {240, 3960, 255, 255},
         .text = "Y:",
         .font = kCaptionBold});
    // The Y: caption above is Label8 with index 8, following the eight axis numbers Label8 0 to 7
    // added below, so all nine share one array in ShowForm.
    add({.kind = K::ComboBox, .name = "Combo1", .place = {600, 3960, 1095, 315}, .font = kSmall});
    add(pageButton("Picture2", 1800, kPageFirstArt, kPageFirstHotArt, "first page"));
    add(pageButton("Picture3", 2760, kPagePreviousArt, kPagePreviousHotArt, "previous page"));
    add(pageButton("Picture4", 3720, kPageNewestArt, kPageNewestHotArt, "last page"));
    add(pageButton("Picture5", 4680, kPageNextArt, kPageNextHotArt, "next page"));
    add(pageButton("Picture6", 5640, kPageLastArt, kPageLastHotArt, "last page"));
    // The chart box comes after the page buttons and before the axis numbers, so the numbers lie
    // over its left edge where they meet it.
    add({.kind = K::SunkenBox, .name = "Picture1Border", .place = kPanelChartBox});

    // Y-axis numbers level with the grid lines (texts follow the scale), the zero,
    // and the X-axis numbers.
    const std::array<const char *, 8> yTexts{"400",  "300",  "200",  "100",
                                             "-100", "-200", "-300", "-400"};
    // There is one number per entry of kPanelYLabelTops, centred in a 615-wide cell at the left
    // edge; these are only starting texts, since ShowForm rewrites them from the chart range.
    for (std::size_t i = 0; i < kPanelYLabelTops.size(); ++i)
        add({.name = "Label8",
             .index = static_cast<int>(i),
             .place = {0, kPanelYLabelTops[i], 615, 255},
             .text = yTexts[i],
             .font = kAxisBold,
             .align = TextAlign::Centre});
    // The zero sits between Label8(3) at 5840 and Label8(4) at 6580.
    add({.name = "Label6", .place = {360, 6200, 135, 255}, .text = "0", .font = kAxisBold});
    add({.name = "Label7",
         .index = 0,
         .place = {600, 8160, 855, 255},
         .text = "1",
         .font = kAxisBold});
    add({.name = "Label7",
         .index = 1,
         .place = {3600, 8160, 855, 255},
         .text = "50",
         .font = kAxisBold});
    // The page numbers start as 1, 50 and 100 and are rewritten by ShowForm::setPageLabels. The
    // last is right-aligned and ends at 6735, the chart box's right edge (600 + 6135).
    add({.name = "Label7",
         .index = 2,
         .place = {6000, 8160, 735, 255},
         .text = "100",
         .font = kAxisBold,
         .align = TextAlign::Right});

    // Pointer readout captions along the bottom.
    add(label("Label9", -1, 480, 8400, "FUN:", kCaption));
    // Label14 and Label15 start empty; TrendChart writes into them the function and time of the
    // record under the pointer.
    add({.name = "Label14", .place = {1080, 8400, 3135, 255}, .font = kCaption});
    add(label("Label13", -1, 3960, 8400, "TIME:", kCaption));
    add({.name = "Label15", .place = {4560, 8400, 2775, 255}, .font = kCaption});

    // Graph window button and the two zoom buttons.
    add(framedButton("Image1", 5040, kGraphWindowArt, {}));
    add(framedButton("Image2", 5760, kZoomInArt, kZoomInPressedArt));
    add(framedButton("Image3", 6480, kZoomOutArt, kZoomOutPressedArt));
    return t;
}

} // namespace

std::span<const ControlSpec> panelLayout()
{
    // Built on the first call only, as a function-local static that is initialised once even with
    // several threads. It lives until the program ends, so the returned span stays valid.
    static const std::vector<ControlSpec> layout = makeLayout();
    return layout;
}

} // namespace ampertrace
