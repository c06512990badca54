#include "app/start_options.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace ampertrace
{

namespace
{

// Options the windowing toolkit takes from the command line itself.
constexpr std::array<std::string_view, 13> kToolkitOptionsWithValue = {
    "-platform",   "-platformpluginpath", "-platformtheme", "-plugin",      "-display", "-style",
    "-stylesheet", "-qwindowgeometry",    "-qwindowtitle",  "-qwindowicon", "-session", "-geometry",
    "-name"};
constexpr std::array<std::string_view, 5> kToolkitFlags = {"-reverse", "-widgetcount", "-nograb",
                                                           "-dograb", "-sync"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N> &list, std::string_view option)
{
    return std::find(list.begin(), list.end(), option) != list.end();
}

// "-style=fusion" names the option "-style".
std::string_view optionName(std::string_view argument)
{
    return argument.substr(0, argument.find('='));
}

// The value of a toolkit option ("-platform offscreen" or "-platform=offscreen").
std::string toolkitValue(const std::vector<std::string> &arguments, std::string_view option)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == option && i + 1 < arguments.size())
            return arguments[i + 1];
        if (optionName(argument) == option && argument.size() > option.size())
            return std::string(argument.substr(option.size() + 1));
    }
    return {};
}

StartOptions failure(std::string error)
{
    StartOptions options;
    options.action = StartOptions::Action::Error;
    options.error = std::move(error);
    return options;
}

} // namespace

StartOptions parseStartOptions(const std::vector<std::string> &arguments)
{
    StartOptions options;
    options.journal = true;
    bool havePort = false;
    bool onlyPositional = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        const bool positional =
            onlyPositional || argument.empty() || argument[0] != '-' || argument == "-";
        if (positional) {
            if (havePort)
                return failure("more than one port given: \"" + options.port + "\" and \"" +
                               argument + "\"");
            options.port = argument;
            havePort = true;
        } else if (argument == "--") {
            onlyPositional = true;
        } else if (argument == "-h" || argument == "--help" || argument == "-?") {
            options.action = StartOptions::Action::Help;
            return options;
        } else if (argument == "-v" || argument == "--version") {
            options.action = StartOptions::Action::Version;
            return options;
        } else if (std::string refused; takeSharedOption(arguments, i, options, options.publish,
                                                         refused) != OptionTaken::No) {
            if (!refused.empty())
                return failure(refused);
        } else if (argument == "--no-virtual-meter") {
            options.virtualMeter = false;
        } else if (argument == "--history") {
            // An id or "last" may follow; without either, the newest session.
            options.history = "last";
            if (i + 1 < arguments.size()) {
                const std::string &next = arguments[i + 1];
                const bool id = !next.empty() && next.size() <= 18 &&
                                std::all_of(next.begin(), next.end(),
                                            [](char c) { return c >= '0' && c <= '9'; });
                if (id || next == "last")
                    options.history = arguments[++i];
            }
        } else if (listed(kToolkitFlags, argument)) {
            options.toolkitArguments.push_back(argument);
        } else if (listed(kToolkitOptionsWithValue, optionName(argument))) {
            options.toolkitArguments.push_back(argument);
            if (argument.find('=') == std::string::npos) {
                if (i + 1 >= arguments.size())
                    return failure("option " + argument + " needs a value");
                options.toolkitArguments.push_back(arguments[++i]);
            }
        } else {
            return failure("unknown option " + argument);
        }
    }
    if (std::string error; !checkPublishOptions(options.publish, error))
        return failure(error);
    // With --history, --journal names the journal to look at: it is read
    // and left as it was, and this program's readings go to its usual journal.
    if (options.history && !options.journalPath.empty())
        options.historyJournalPath = std::exchange(options.journalPath, {});
    return options;
}

std::string startUsageText()
{
    return "Usage: ampertrace [options] [port]\n"
           "Live readout and logging of a digital multimeter.\n"
           "\n"
           "Arguments:\n"
           "  port                Port to open at start-up: COM1 to COM16 or a device\n"
           "                      path such as /dev/ttyUSB0 (default: the meter's USB\n"
           "                      bridge, found in the kernel's device list).\n"
           "\n"
           "Options:\n"
           "  --no-virtual-meter  Do not start the virtual meter when no meter bridge\n"
           "                      is present.\n"
           "  --journal PATH      Keep the journal of readings in PATH (default:\n"
           "                      $XDG_STATE_HOME/ampertrace/journal.db, else\n"
           "                      ~/.local/state/ampertrace/journal.db); with\n"
           "                      --history, the journal to look at, which is only\n"
           "                      read.\n"
           "  --no-journal        Keep readings in memory only.\n"
           "  --journal-keep-days N\n"
           "                      Remove ended sessions older than N days at start-up\n"
           "                      (default 30; 0 keeps everything).\n"
           "  --history [ID|last] Open the history window on session ID, or on the\n"
           "                      newest session before this start (the default);\n"
           "                      with --journal PATH, that journal's sessions, while\n"
           "                      readings are recorded into the usual journal.\n" +
           publishUsageText() +
           "  -h, --help          Show this help and exit.\n"
           "  -v, --version       Show the version and exit.\n"
           "\n"
           "With no meter bridge present and no port given, Ampertrace shows readings\n"
           "from a virtual meter, marked SIMULATED on the window.\n";
}

std::string missingDisplayMessage(const EnvironmentReader &environment,
                                  const std::vector<std::string> &toolkitArguments)
{
#if defined(_WIN32) || defined(__APPLE__)
    (void)environment;
    (void)toolkitArguments;
    return {};
#else
    std::string platform = toolkitValue(toolkitArguments, "-platform");
    if (platform.empty())
        platform = environment("QT_QPA_PLATFORM");
    const bool x11 =
        !environment("DISPLAY").empty() || !toolkitValue(toolkitArguments, "-display").empty();
    const bool wayland = !environment("WAYLAND_DISPLAY").empty();

    // A platform list such as "wayland;xcb" is tried in order: any usable entry will do.
    bool named = false;
    bool found = false;
    std::string_view rest = platform;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        const std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (entry.empty())
            continue;
        named = true;
        if (entry.starts_with("xcb"))
            found = found || x11;
        else if (entry.starts_with("wayland"))
            found = found || wayland;
        else
            found = true; // offscreen, minimal, vnc, eglfs ... need no display server
    }
    if (!named)
        found = x11 || wayland;
    if (found)
        return {};
    return "ampertrace: no display found; start it in a desktop session, or without one "
           "under a virtual display: xvfb-run -a ampertrace";
#endif
}

} // namespace ampertrace
