#include "graph/graph_layout.h"

#include "panel/artwork.h"

#include <vector>

namespace ampertrace
{

namespace
{

constexpr const char *kSansSerif = "MS Sans Serif";
constexpr DesignFont kCaptionBold{kSansSerif, 9.75, true};
constexpr DesignFont kSmall{kSansSerif, 8.25, false};
constexpr DesignFont kAxisBold{kSansSerif, 8.25, true};

// Paging buttons: grey with a blue glyph, pressed on a yellow ground.
constexpr SvgFace pageFace(const char *path)
{
    return {path, 60, 21};
}

ControlSpec pageButton(const char *name, int left, const char *normal, const char *pressed)
{
    ControlSpec spec;
    spec.kind = ControlKind::PictureButton;
    spec.name = name;
    spec.place = {left, 195, 900, 315};
    spec.face = pageFace(normal);
    spec.pressedFace = pageFace(pressed);
    spec.handPointer = true;
    return spec;
}

ControlSpec zoomButton(const char *name, int top, SvgFace face, SvgFace pressed)
{
    return framedPictureButton(name, {11520, top, 630, 630}, face, pressed);
}

std::vector<ControlSpec> makeLayout()
{
    std::vector<ControlSpec> t;
    const auto add = [&t](ControlSpec spec) { t.push_back(spec); };

    add({.name = "Label8",
         .index = 8,
         .place = {480, 240, 255, 255},
         .text = "Y:",
         .font = kCaptionBold});
    add({.kind = ControlKind::ComboBox,
         .name = "Combo1",
         .place = {840, 195, 1095, 315},
         .font = kSmall});
    add(pageButton("imgbtnfirst", 2280, ":/graph/page_first.svg",
                   ":/graph/page_first_pressed.svg"));
    add(pageButton("imgbtnleft", 3360, ":/graph/page_previous.svg",
                   ":/graph/page_previous_pressed.svg"));
    add(pageButton("imgbtncenter", 4440, ":/graph/page_newest.svg",
                   ":/graph/page_newest_pressed.svg"));
    add(pageButton("imgbtnright", 5520, ":/graph/page_next.svg", ":/graph/page_next_pressed.svg"));
    add(pageButton("imgbtnend", 6600, ":/graph/page_last.svg", ":/graph/page_last_pressed.svg"));
    add({.kind = ControlKind::PushButton,
         .name = "Command1",
         .place = {7680, 195, 1215, 315},
         .text = "Print",
         .font = kSmall});

    // Y axis: right-aligned numbers at x 120, the zero left-aligned at x 600.
    const std::array<const char *, 17> yTexts{"400",  "350",  "300",  "250",  "200",  "150",
                                              "100",  "50",   "0",    "-50",  "-100", "-150",
                                              "-200", "-250", "-300", "-350", "-400"};
    for (std::size_t k = 0; k < kGraphYLabelTops.size(); ++k) {
        if (k == 8) {
            add({.name = "Label6",
                 .place = {600, kGraphYLabelTops[k], 135, 255},
                 .text = "0",
                 .font = kAxisBold});
            continue;
        }
        add({.name = "Label8",
             .index = static_cast<int>(k),
             .place = {120, kGraphYLabelTops[k], 615, 255},
             .text = yTexts[k],
             .font = kAxisBold,
             .align = TextAlign::Right});
    }

    // X axis: first, middle and last record number of the page.
    const std::array<int, 3> xLefts{840, 5640, 10560};
    const std::array<const char *, 3> xTexts{"1", "50", "100"};
    const std::array<TextAlign, 3> xAligns{TextAlign::Left, TextAlign::Centre, TextAlign::Right};
    for (std::size_t i = 0; i < xLefts.size(); ++i)
        add({.name = "numlabel1",
             .index = static_cast<int>(i),
             .place = {xLefts[i], 8160, 855, 255},
             .text = xTexts[i],
             .font = kAxisBold,
             .align = xAligns[i]});

    // Zoom: next smaller and next larger full scale, with the panel's faces.
    add(zoomButton("Image2", 3600, kZoomInArt, kZoomInPressedArt));
    add(zoomButton("Image3", 4440, kZoomOutArt, kZoomOutPressedArt));
    return t;
}

} // namespace

std::span<const ControlSpec> graphLayout()
{
    static const std::vector<ControlSpec> layout = makeLayout();
    return layout;
}

} // namespace ampertrace
