// The program's command line and the check for a display, both before any
// window exists, so that --help and a missing display need no windowing system.
#pragma once

#include "publish/publish_options.h"
#include "recording/shared_options.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ampertrace
{

// The journal's options (journal, journalPath, journalKeepDays) as the
// recorder takes them too.
struct StartOptions : JournalOptions {
    enum class Action { Run, Help, Version, Error };

    // The command line has the journal on (at the default place unless
    // --journal PATH); a window made without one, as in tests, has it off.
    StartOptions() { journal = false; }

    Action action = Action::Run;
    std::string port;         // a port name or device path to open instead of the look-up
    bool virtualMeter = true; // start one when no meter bridge is present at all
    PublishOptions publish;    // readings to an MQTT broker
    // The same checked, with the credentials read (by the program's entry,
    // once, before any window opens); a window given only `publish` prepares it itself.
    std::optional<PublishSetup> publishPrepared;
    // The history window opened at start on this session: an id, or "last"
    // for the newest session that existed before this start.
    std::optional<std::string> history;
    std::string error;        // for Action::Error: what was wrong
    std::vector<std::string> toolkitArguments; // handed on to the toolkit (-platform ...)
    // The journal the history reads, when it is not the one recorded into:
    // --journal PATH given with --history names a journal to look at, which
    // is only read (the program records into its usual journal). Empty: the
    // one recorded into.
    std::string historyJournalPath;
};

// Reads the arguments after the program name. Unknown options are errors;
// the toolkit's own options (-platform NAME, -display NAME, -style NAME ...)
// pass through for the windowing toolkit.
StartOptions parseStartOptions(const std::vector<std::string> &arguments);

// The text --help prints, ending with a newline.
std::string startUsageText();

// Reads an environment variable; empty when it is unset.
using EnvironmentReader = std::function<std::string(const char *name)>;

// Without a display the windowing toolkit aborts. When there is none to be
// found (no platform chosen in QT_QPA_PLATFORM or on the command line, and
// neither DISPLAY nor WAYLAND_DISPLAY set on a desktop Unix system), gives the
// one line to print instead; otherwise an empty text.
std::string missingDisplayMessage(const EnvironmentReader &environment,
                                  const std::vector<std::string> &toolkitArguments);

} // namespace ampertrace
