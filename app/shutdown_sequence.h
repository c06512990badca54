// The end of the program when the user closes the main window: the port is
// closed, the graph window goes, and a log with records is offered for saving
// as the text report. Toolkit-free: the questions come through small
// interfaces, so tests answer them and the program shows message boxes.
#pragma once

#include "log/reading_log.h"
#include "log/save_path_prompt.h"
#include "log/stamp_clock.h"
#include "platform/serial/serial_control.h"

#include <functional>
#include <string>

namespace ampertrace
{

inline constexpr const char *kSaveDataQuestion = "Do you want to save data?";

// The message boxes of the exit, all titled "Ampertrace" and without an icon.
class ExitPrompts
{
public:
    virtual ~ExitPrompts() = default;
    // "Do you want to save data?" with Yes and No; true for Yes.
    virtual bool askSaveData() = 0;
    // The report could not be written; `reason` names the file and the system's reason.
    virtual void tellReportNotWritten(const std::string &reason) = 0;
};

class ShutdownSequence
{
public:
    enum class Outcome {
        NothingToSave, // empty log: no question asked
        Declined,      // No
        Cancelled,     // Yes, then the save dialog was cancelled (at once or after a failure)
        Saved,         // the report was written
    };

    struct Parts {
        SerialControl &comm;
        const ReadingLog &log;
        SavePathPrompt &saveDialog; // the main window's CommonDialog1
        ExitPrompts &prompts;
        const StampClock &clock;
        std::function<void()> closeGraphWindow; // may be empty while there is no graph window
    };

    explicit ShutdownSequence(Parts parts) : m_parts(std::move(parts)) {}

    // Runs the whole exit once; the program ends after it, whatever it gives.
    Outcome run();

    // Where the report went, for Outcome::Saved.
    const std::string &savedPath() const { return m_savedPath; }

private:
    Parts m_parts;
    std::string m_savedPath;
};

} // namespace ampertrace
