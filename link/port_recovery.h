// Taking back a port that went away (an unplugged bridge), for the program's
// link and the recorder alike: once a second, the bridge by its stable name
// first (its old path may by now be another device's), then the path it was
// lost at; each is looked for in the device list before it is opened, as a
// look costs less than an opening. Toolkit-free: the owner gives the timer
// and calls tryAgain() when it fires.
#pragma once

#include "link/link_reception.h"
#include "link/port_names.h"
#include "platform/serial/serial_control.h"

#include <chrono>
#include <optional>
#include <string>

namespace ampertrace
{

class PortRecovery
{
public:
    // How often a lost port is looked for: no busy loop.
    static constexpr std::chrono::milliseconds kInterval{1000};

    // `timer` repeats every kInterval while a port is away.
    PortRecovery(SerialControl &comm, LinkTimer &timer);

    // Where the system keeps the bridges' stable names (tests give a folder of their own).
    void setStableNamesFolder(std::string folder) { m_stableNames = std::move(folder); }

    // The port is open at `path`: its bridge's stable name is noted for the
    // day it goes away. A path without one (the stable name itself, a
    // pseudo-terminal) keeps the name noted before.
    void opened(const std::string &path);

    // The port went away from `path`: it is looked for from now on.
    void lost(std::string path);

    struct Back {
        std::string lostPath; // as lost() was told
        std::string backAs;   // the device it is open at again
        std::chrono::steady_clock::duration away{};
        // The time away in seconds, to a tenth: "3.0".
        std::string awayText() const;
    };
    // The timer fired: the port, open again, if it is back. A port opened
    // meanwhile by other means ends the watch without being touched.
    std::optional<Back> tryAgain();

    // No more looking (the user chose another port, or the end).
    void stop();
    bool isWatching() const { return m_watching; }

private:
    SerialControl &m_comm;
    LinkTimer &m_timer;
    std::string m_stableNames{kStableNamesFolder};
    std::string m_stableName; // of the bridge last opened, if it has one
    std::string m_lostPath;
    std::chrono::steady_clock::time_point m_lostAt;
    bool m_watching = false;
};

} // namespace ampertrace
