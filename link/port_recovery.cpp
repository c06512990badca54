#include "link/port_recovery.h"

#include <charconv>
#include <filesystem>
#include <system_error>

namespace ampertrace
{

PortRecovery::PortRecovery(SerialControl &comm, LinkTimer &timer) : m_comm(comm), m_timer(timer) {}

void PortRecovery::opened(const std::string &path)
{
    std::string name = stableNameOf(path, m_stableNames);
    if (!name.empty())
        m_stableName = std::move(name);
}

void PortRecovery::lost(std::string path)
{
    m_lostPath = std::move(path);
    m_lostAt = std::chrono::steady_clock::now();
    m_watching = true;
    m_timer.start();
}

std::optional<PortRecovery::Back> PortRecovery::tryAgain()
{
    if (!m_watching)
        return std::nullopt;
    if (m_comm.portOpen()) {
        stop(); // opened meanwhile, by the user
        return std::nullopt;
    }
    for (const std::string &path : {m_stableName, m_lostPath}) {
        std::error_code missing;
        if (path.empty() || !std::filesystem::exists(path, missing))
            continue;
        m_comm.setDevicePath(path);
        if (!m_comm.setPortOpen(true))
            continue;
        stop();
        Back back{m_lostPath, m_comm.devicePath(), std::chrono::steady_clock::now() - m_lostAt};
        opened(back.backAs);
        return back;
    }
    return std::nullopt; // not back yet
}

void PortRecovery::stop()
{
    m_watching = false;
    m_timer.stop();
}

std::string PortRecovery::Back::awayText() const
{
    // Not in the user's locale: the journal's events read the same everywhere.
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, std::chrono::duration<double>(away).count(),
                      std::chars_format::fixed, 1)
            .ptr;
    return std::string(text, end);
}

} // namespace ampertrace
