/*
 * Holds the steps both printed reports share on top of the abstract Printer: numbers in their
 * printed form, positioned printing, the report font sequence, and a wrapper that turns any
 * std::exception inside a report into an aborted document and one message for the user.
 */
#include "platform/printer/printer.h"

#include <exception>

namespace ampertrace
{

std::string numericForm(std::int32_t number)
{
    std::string text = std::to_string(number);
    // 7 becomes " 7" and -7 stays "-7", so signed and unsigned numbers line up.
    if (number >= 0)
        text.insert(text.begin(), ' ');
    return text;
}

void printAt(Printer &printer, std::int32_t x, std::int32_t y, std::string_view text)
{
    printer.setCurrentX(x);
    printer.setCurrentY(y);
    printer.print(text);
}

void printAt(Printer &printer, std::int32_t x, std::int32_t y, std::int32_t number)
{
    printer.setCurrentX(x);
    printer.setCurrentY(y);
    printer.print(number);
}

void setReportFont(Printer &printer, double points)
{
    printer.setFontName("Courier");
    printer.setFontSize(1);
    printer.setFontName("Arial");
    printer.setFontSize(points);
}

bool runReport(Printer &printer, std::string_view failureText, const ReportErrorSink &showError,
               const std::function<void()> &report)
{
    try {
        report();
        return true;
    } catch (const std::exception &) {
        printer.abortDoc();
        // An empty sink means no message is shown, but the document is still aborted.
        if (showError)
            showError(failureText);
        return false;
    }
}

} // namespace ampertrace
