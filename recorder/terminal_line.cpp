#include "recorder/terminal_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

namespace ampertrace
{

std::size_t terminalColumns()
{
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    if (const char *columns = std::getenv("COLUMNS"))
        if (const long n = std::atol(columns); n > 0)
            return static_cast<std::size_t>(n);
    return 80;
}

std::string fitToColumns(std::string line, std::size_t columns)
{
    // The last column stays free: a line that fills it wraps on some terminals.
    const std::size_t room = columns > 1 ? columns - 1 : 0;
    std::size_t characters = 0;
    for (std::size_t at = 0; at < line.size(); ++at) {
        const bool continuation = (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80;
        if (continuation)
            continue;
        if (characters == room) {
            line.resize(at);
            break;
        }
        ++characters;
    }
    return line;
}

} // namespace ampertrace
