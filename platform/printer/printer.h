// The printer both printed reports draw on: a small set of page operations in
// twips (1/1440 inch) from the top left of the page's printable area, with
// font sizes in points. Implementations: a painter on Qt's printing (the
// system's default printer, or a PDF file) and a recorder for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ampertrace
{

// Raised by every printer operation that fails; the reports catch it.
class PrinterError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Codes of the paper, orientation and styles, as the reports set them.
inline constexpr int kPaperA4 = 9;
inline constexpr int kOrientationPortrait = 1;
inline constexpr int kOrientationLandscape = 2;
inline constexpr int kDrawStyleSolid = 0;
inline constexpr int kDrawStyleDot = 2;
inline constexpr int kFillStyleSolid = 0;
inline constexpr int kFillStyleTransparent = 1; // until a report sets another

// A4 in twips: 210 x 297 mm.
inline constexpr std::int32_t kA4ShortSideTwips = 11906;
inline constexpr std::int32_t kA4LongSideTwips = 16838;

// Shows a report's failure text ("print data error!") to the user: in the
// program a message box titled "Ampertrace" with an OK button and no icon.
using ReportErrorSink = std::function<void(std::string_view text)>;

// The printed form of a number: one blank in the place of the sign before a
// number that is not negative (" 7", "-7").
std::string numericForm(std::int32_t number);

// One document begins with its first printed text, line, circle or new page
// and ends with endDoc() or abortDoc(); the next operation after that begins
// another one. Every operation except abortDoc() may throw PrinterError.
class Printer
{
public:
    virtual ~Printer() = default;

    // Paper (only kPaperA4) and orientation of the pages that follow.
    virtual void setPaperSize(int code) = 0;
    virtual void setOrientation(int code) = 0;

    // Font of the texts printed afterwards.
    virtual void setFontName(std::string_view face) = 0;
    virtual void setFontSize(double points) = 0;
    virtual void setFontBold(bool bold) = 0;

    // Where the next text's top left corner goes; reading back gives what was set.
    virtual void setCurrentX(std::int32_t x) = 0;
    virtual void setCurrentY(std::int32_t y) = 0;
    virtual std::int32_t currentX() const = 0;
    virtual std::int32_t currentY() const = 0;

    // Width of the paper in the current orientation.
    virtual std::int32_t width() const = 0;

    // Prints at (currentX, currentY) and ends the line: currentX goes back
    // to 0 and currentY down by the font's line height.
    virtual void print(std::string_view utf8Text) = 0;
    virtual void print(std::int32_t number) = 0; // as numericForm()

    // A line in the current draw style; a circle, filled when the fill style is solid.
    virtual void line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) = 0;
    virtual void circle(std::int32_t x, std::int32_t y, std::int32_t radius) = 0;
    virtual void setDrawStyle(int style) = 0;
    virtual void setFillStyle(int style) = 0;
    // Lines and circles drawn after this, until the document ends, are cut
    // off outside the rectangle from (left, top) to (right, bottom), its
    // edges included. Texts are not clipped.
    virtual void setClip(std::int32_t left, std::int32_t top, std::int32_t right,
                         std::int32_t bottom) = 0;

    virtual void newPage() = 0;
    // Ends the document and hands it over for printing.
    virtual void endDoc() = 0;
    // Drops the open document, if any, so that nothing of it is printed.
    virtual void abortDoc() noexcept = 0;
};

// Steps both reports share.

// Sets CurrentX and CurrentY, then prints the item there.
void printAt(Printer &printer, std::int32_t x, std::int32_t y, std::string_view text);
void printAt(Printer &printer, std::int32_t x, std::int32_t y, std::int32_t number);

// How the reports set a font: the face "Courier" at size 1 first, then the
// face "Arial" at `points`. The bold flag is left to the caller.
void setReportFont(Printer &printer, double points);

// Runs one report on `printer`. Any error stops it: the document is then
// aborted, so that nothing of it prints now or later glued to the next
// one, `showError` is given `failureText` and false is returned.
bool runReport(Printer &printer, std::string_view failureText, const ReportErrorSink &showError,
               const std::function<void()> &report);

} // namespace ampertrace
