// A printer that draws nothing and records every operation with its
// arguments, so that report layouts can be checked without a printer or a
// windowing toolkit. It can also be told to fail at a chosen operation.
#pragma once

#include "platform/printer/printer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ampertrace
{

struct PrinterOp {
    enum class Kind {
        PaperSize,
        Orientation,
        FontName,
        FontSize,
        FontBold,
        CurrentX,
        CurrentY,
        PrintText,
        PrintNumber,
        Line,
        Circle,
        DrawStyle,
        FillStyle,
        Clip,
        NewPage,
        EndDoc,
        AbortDoc,
    };
    Kind kind = Kind::EndDoc;
    std::string text;             // FontName, PrintText; PrintNumber: its printed form
    std::array<double, 4> args{}; // the numeric arguments, in order

    // One line such as `CurrentX 1100`, `Print " 1"`, `Line 3000 2500 13605 2500`.
    std::string describe() const;
};

// A text as it came out: where, on which page (1-based) and in which font.
struct PrintedText {
    int page = 1;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::string text;
    std::string face;
    double size = 0;
    bool bold = false;
};

// The clip rectangle in force, edges included.
struct ClipRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const ClipRect &, const ClipRect &) = default;
};

struct DrawnLine {
    int page = 1;
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int drawStyle = kDrawStyleSolid;
    std::optional<ClipRect> clip; // none: not clipped
};

struct DrawnCircle {
    int page = 1;
    std::int32_t x = 0, y = 0, radius = 0;
    bool filled = false;
    std::optional<ClipRect> clip;
};

class RecordingPrinter : public Printer
{
public:
    // Line height of a text in twips per point of font size.
    static constexpr double kLineHeightPerPoint = 23;

    void setPaperSize(int code) override;
    void setOrientation(int code) override;
    void setFontName(std::string_view face) override;
    void setFontSize(double points) override;
    void setFontBold(bool bold) override;
    void setCurrentX(std::int32_t x) override;
    void setCurrentY(std::int32_t y) override;
    std::int32_t currentX() const override { return m_x; }
    std::int32_t currentY() const override { return m_y; }
    std::int32_t width() const override;
    void print(std::string_view utf8Text) override;
    void print(std::int32_t number) override;
    void line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;
    void circle(std::int32_t x, std::int32_t y, std::int32_t radius) override;
    void setDrawStyle(int style) override;
    void setFillStyle(int style) override;
    void setClip(std::int32_t left, std::int32_t top, std::int32_t right,
                 std::int32_t bottom) override;
    void newPage() override;
    void endDoc() override;
    void abortDoc() noexcept override;

    // The occurrence-th operation (1-based) of this kind throws PrinterError
    // instead of being carried out; it is not recorded.
    void failOn(PrinterOp::Kind kind, int occurrence = 1);

    const std::vector<PrinterOp> &operations() const { return m_ops; }
    std::vector<std::string> describedOperations() const;
    const std::vector<PrintedText> &texts() const { return m_texts; }
    const std::vector<DrawnLine> &lines() const { return m_lines; }
    const std::vector<DrawnCircle> &circles() const { return m_circles; }

    // Texts, lines and circles are those of the current or last document.
    // Pages of that document; documents ended and aborted.
    int pageCount() const { return m_page; }
    int endedDocuments() const { return m_ended; }
    int abortedDocuments() const { return m_aborted; }
    bool documentOpen() const { return m_open; }

private:
    void record(PrinterOp::Kind kind, std::string text = {}, std::array<double, 4> args = {});
    void beginOutput();

    std::vector<PrinterOp> m_ops;
    std::vector<PrintedText> m_texts;
    std::vector<DrawnLine> m_lines;
    std::vector<DrawnCircle> m_circles;
    std::array<int, static_cast<std::size_t>(PrinterOp::Kind::AbortDoc) + 1> m_seen{};
    std::optional<std::pair<PrinterOp::Kind, int>> m_failure;

    int m_orientation = kOrientationPortrait;
    std::string m_face;
    double m_size = 0;
    bool m_bold = false;
    std::int32_t m_x = 0;
    std::int32_t m_y = 0;
    int m_drawStyle = kDrawStyleSolid;
    int m_fillStyle = kFillStyleTransparent;
    std::optional<ClipRect> m_clip;
    bool m_open = false;
    int m_page = 0;
    int m_ended = 0;
    int m_aborted = 0;
};

} // namespace ampertrace
