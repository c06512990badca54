// The question for a file to save the log to, and the fixed texts of the two
// file formats.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ampertrace
{

// Filters in the form "description (*.ext)|*.ext".
inline constexpr std::string_view kTextFileFilter = "text files (*.txt)|*.txt";
inline constexpr std::string_view kCsvFileFilter = "csv files (*.csv)|*.csv";

// Text report titles: at exit and at the 50000-record limit, and from the
// data window's "save" key.
inline constexpr std::string_view kDataReportTitle = "Ampertrace Data Report";
inline constexpr std::string_view kDataLoggerTitle = "Ampertrace Data Logger";

class SavePathPrompt
{
public:
    virtual ~SavePathPrompt() = default;

    // Shows a save dialog titled "Save" with the given filter. Gives the
    // chosen path exactly as the dialog returns it (no default extension; an
    // existing file only once the user agreed to replace it), or nothing
    // when the user cancelled.
    virtual std::optional<std::string> askSavePath(const std::string &filter) = 0;
};

} // namespace ampertrace
