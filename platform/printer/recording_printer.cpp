#include "platform/printer/recording_printer.h"

#include <cmath>
#include <sstream>

namespace ampertrace
{

namespace
{

const char *kindName(PrinterOp::Kind kind)
{
    using K = PrinterOp::Kind;
    switch (kind) {
    case K::PaperSize:
        return "PaperSize";
    case K::Orientation:
        return "Orientation";
    case K::FontName:
        return "FontName";
    case K::FontSize:
        return "FontSize";
    case K::FontBold:
        return "FontBold";
    case K::CurrentX:
        return "CurrentX";
    case K::CurrentY:
        return "CurrentY";
    case K::PrintText:
        return "Print";
    case K::PrintNumber:
        return "PrintNumber";
    case K::Line:
        return "Line";
    case K::Circle:
        return "Circle";
    case K::DrawStyle:
        return "DrawStyle";
    case K::FillStyle:
        return "FillStyle";
    case K::Clip:
        return "Clip";
    case K::NewPage:
        return "NewPage";
    case K::EndDoc:
        return "EndDoc";
    case K::AbortDoc:
        return "AbortDoc";
    }
    return "?";
}

int argumentCount(PrinterOp::Kind kind)
{
    using K = PrinterOp::Kind;
    switch (kind) {
    case K::PaperSize:
    case K::Orientation:
    case K::FontSize:
    case K::FontBold:
    case K::CurrentX:
    case K::CurrentY:
    case K::DrawStyle:
    case K::FillStyle:
        return 1;
    case K::Circle:
        return 3;
    case K::Line:
    case K::Clip:
        return 4;
    default:
        return 0;
    }
}

} // namespace

std::string PrinterOp::describe() const
{
    std::ostringstream out;
    out << kindName(kind);
    if (kind == Kind::FontName || kind == Kind::PrintText || kind == Kind::PrintNumber)
        out << " \"" << text << '"';
    for (int i = 0; i < argumentCount(kind); ++i)
        out << ' ' << args[static_cast<std::size_t>(i)];
    return out.str();
}

void RecordingPrinter::failOn(PrinterOp::Kind kind, int occurrence)
{
    m_failure = std::make_pair(kind, occurrence);
}

void RecordingPrinter::record(PrinterOp::Kind kind, std::string text, std::array<double, 4> args)
{
    const int seen = ++m_seen[static_cast<std::size_t>(kind)];
    if (m_failure && m_failure->first == kind && m_failure->second == seen)
        throw PrinterError(std::string("recorded failure at ") + kindName(kind));
    m_ops.push_back({kind, std::move(text), args});
}

void RecordingPrinter::beginOutput()
{
    if (!m_open) {
        m_open = true;
        m_page = 1;
        m_texts.clear();
        m_lines.clear();
        m_circles.clear();
    }
}

void RecordingPrinter::setPaperSize(int code)
{
    record(PrinterOp::Kind::PaperSize, {}, {double(code)});
    if (code != kPaperA4)
        throw PrinterError("paper size " + std::to_string(code) + " is not supported");
}

void RecordingPrinter::setOrientation(int code)
{
    record(PrinterOp::Kind::Orientation, {}, {double(code)});
    if (code != kOrientationPortrait && code != kOrientationLandscape)
        throw PrinterError("orientation " + std::to_string(code) + " is not supported");
    m_orientation = code;
}

void RecordingPrinter::setFontName(std::string_view face)
{
    record(PrinterOp::Kind::FontName, std::string(face));
    m_face = face;
}

void RecordingPrinter::setFontSize(double points)
{
    record(PrinterOp::Kind::FontSize, {}, {points});
    m_size = points;
}

void RecordingPrinter::setFontBold(bool bold)
{
    record(PrinterOp::Kind::FontBold, {}, {bold ? 1.0 : 0.0});
    m_bold = bold;
}

void RecordingPrinter::setCurrentX(std::int32_t x)
{
    record(PrinterOp::Kind::CurrentX, {}, {double(x)});
    m_x = x;
}

void RecordingPrinter::setCurrentY(std::int32_t y)
{
    record(PrinterOp::Kind::CurrentY, {}, {double(y)});
    m_y = y;
}

std::int32_t RecordingPrinter::width() const
{
    return m_orientation == kOrientationLandscape ? kA4LongSideTwips : kA4ShortSideTwips;
}

void RecordingPrinter::print(std::string_view utf8Text)
{
    record(PrinterOp::Kind::PrintText, std::string(utf8Text));
    beginOutput();
    m_texts.push_back({m_page, m_x, m_y, std::string(utf8Text), m_face, m_size, m_bold});
    m_x = 0;
    m_y += static_cast<std::int32_t>(std::lround(m_size * kLineHeightPerPoint));
}

void RecordingPrinter::print(std::int32_t number)
{
    const std::string text = numericForm(number);
    record(PrinterOp::Kind::PrintNumber, text, {double(number)});
    beginOutput();
    m_texts.push_back({m_page, m_x, m_y, text, m_face, m_size, m_bold});
    m_x = 0;
    m_y += static_cast<std::int32_t>(std::lround(m_size * kLineHeightPerPoint));
}

void RecordingPrinter::line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    record(PrinterOp::Kind::Line, {}, {double(x1), double(y1), double(x2), double(y2)});
    beginOutput();
    m_lines.push_back({m_page, x1, y1, x2, y2, m_drawStyle, m_clip});
}

void RecordingPrinter::circle(std::int32_t x, std::int32_t y, std::int32_t radius)
{
    record(PrinterOp::Kind::Circle, {}, {double(x), double(y), double(radius)});
    beginOutput();
    m_circles.push_back({m_page, x, y, radius, m_fillStyle == kFillStyleSolid, m_clip});
}

void RecordingPrinter::setDrawStyle(int style)
{
    record(PrinterOp::Kind::DrawStyle, {}, {double(style)});
    m_drawStyle = style;
}

void RecordingPrinter::setFillStyle(int style)
{
    record(PrinterOp::Kind::FillStyle, {}, {double(style)});
    m_fillStyle = style;
}

void RecordingPrinter::setClip(std::int32_t left, std::int32_t top, std::int32_t right,
                               std::int32_t bottom)
{
    record(PrinterOp::Kind::Clip, {}, {double(left), double(top), double(right), double(bottom)});
    m_clip = ClipRect{left, top, right, bottom};
}

void RecordingPrinter::newPage()
{
    record(PrinterOp::Kind::NewPage);
    beginOutput();
    ++m_page;
}

void RecordingPrinter::endDoc()
{
    record(PrinterOp::Kind::EndDoc);
    m_clip.reset();
    if (m_open) {
        m_open = false;
        ++m_ended;
    }
}

void RecordingPrinter::abortDoc() noexcept
{
    m_ops.push_back({PrinterOp::Kind::AbortDoc, {}, {}});
    m_clip.reset();
    if (m_open) {
        m_open = false;
        ++m_aborted;
    }
}

std::vector<std::string> RecordingPrinter::describedOperations() const
{
    std::vector<std::string> result;
    result.reserve(m_ops.size());
    for (const PrinterOp &op : m_ops)
        result.push_back(op.describe());
    return result;
}

} // namespace ampertrace
