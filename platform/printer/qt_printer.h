// Printers that really put the operations on paper, through Qt's printing:
// the system's default printer (no dialog) and a PDF file. Both paint the
// same way; a QGuiApplication must exist while they are used.
#pragma once

#include "platform/printer/printer.h"

#include <memory>
#include <string>

class QWidget;

namespace ampertrace
{

// The system's default printer as it is when the printer is made. The
// document is kept in a private file until endDoc(), which hands it to the
// print spooler in one piece; abortDoc() drops it unprinted. Without a
// default printer every operation throws PrinterError. `documentName` is
// the title of the print jobs.
std::unique_ptr<Printer> makeDefaultPrinter(const std::string &documentName = "Ampertrace");

// Whether the system names a default printer at all.
bool hasDefaultPrinter();

// A PDF file at `path`, with the whole page printable. endDoc() replaces
// the file with the finished document; a document that is aborted leaves
// the file as it was.
std::unique_ptr<Printer> makePdfFilePrinter(const std::string &path);

// Shows a report's failure text in a modal message box over `parent`:
// title "Ampertrace", the text, an OK button, no icon.
ReportErrorSink messageBoxErrorSink(QWidget *parent);

} // namespace ampertrace
