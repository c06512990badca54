/*
 * Builds the serial-port map from sysfs. scanSerialComm lists <root>/class/tty and keeps each tty
 * whose device/driver link resolves, except serial8250 lines that report UART type 0. It groups
 * the names by driver in an ordered map. Each group is sorted with naturalLess, numbered from 0
 * and given the prefix from serialCommPrefix, so the result is ordered by driver name and then by
 * number. naturalLess compares digit runs by numeric value, ignoring leading zeros, and falls back
 * to byte order so distinct strings never compare equal.
 */
#include "platform/winreg/serialcomm_view.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace ampertrace::winreg
{

namespace
{

bool isDigit(char c)
{
    // Cast to unsigned char first: std::isdigit on a negative char (a byte above 0x7F) is
    // undefined.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// A serial8250 line the kernel registered without a UART behind it reports type 0.
bool uartAbsent(const fs::path &ttyDir)
{
    std::ifstream in(ttyDir / "type");
    // A missing or unreadable type file counts as a UART being present, so the line is kept.
    if (!in)
        return false;
    std::string text;
    in >> text;
    return text == "0";
}

} // namespace

bool naturalLess(const std::string &a, const std::string &b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        // Both sides are at a digit run, so the runs are compared as numbers instead of character
        // by character.
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ie = i;
            std::size_t je = j;
            while (ie < a.size() && isDigit(a[ie]))
                ++ie;
            while (je < b.size() && isDigit(b[je]))
                ++je;
            std::size_t is = i;
            std::size_t js = j;
            // Skip leading zeros but keep the last digit, so "000" becomes "0" rather than an
            // empty run.
            while (is + 1 < ie && a[is] == '0')
                ++is;
            while (js + 1 < je && b[js] == '0')
                ++js;
            const std::string_view na(a.data() + is, ie - is);
            const std::string_view nb(b.data() + js, je - js);
            // Without leading zeros, a longer run is a larger number: "10" (2 digits) beats "9".
            // Runs of equal length compare correctly as text.
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (na != nb)
                return na < nb;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i;
            ++j;
        }
    }
    // One side ran out, and the side with fewer characters left sorts first, e.g. "tty" < "ttyS0".
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    return a < b; // equal up to leading zeros: keep a strict order
}

std::string serialCommPrefix(const std::string &driver)
{
    if (driver == "cp210x")
        return "\\Device\\silabser";
    if (driver == "serial8250")
        return "\\Device\\Serial";
    return "\\Device\\" + driver;
}

std::vector<SerialCommEntry> scanSerialComm(const fs::path &sysfsRoot)
{
    const fs::path classDir = sysfsRoot / "class" / "tty";
    std::map<std::string, std::vector<std::string>> namesByDriver;

    std::error_code ec;
    fs::directory_iterator it(classDir, ec);
    // A missing class/tty folder sets ec and yields no entries. An error while advancing stops the
    // scan with what was gathered so far.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path ttyDir = it->path();
        const std::string name = ttyDir.filename().string();
        const fs::path driverLink = ttyDir / "device" / "driver";
        std::error_code linkEc;
        // canonical follows the symlink chain, and its last component is the driver's folder name,
        // e.g. .../drivers/cp210x gives cp210x.
        const fs::path resolved = fs::canonical(driverLink, linkEc);
        if (linkEc)
            continue; // no driver: a virtual console or a pseudo-terminal
        const std::string driver = resolved.filename().string();
        if (driver.empty())
            continue;
        if (driver == "serial8250" && uartAbsent(ttyDir))
            continue;
        namesByDriver[driver].push_back(name);
    }

    std::vector<SerialCommEntry> entries;
    for (auto &[driver, names] : namesByDriver) {
        // Numbering follows natural order, so ttyUSB2 and ttyUSB10 get 0 and 1, where plain string
        // order would swap them.
        std::sort(names.begin(), names.end(), naturalLess);
        const std::string prefix = serialCommPrefix(driver);
        for (std::size_t n = 0; n < names.size(); ++n) {
            std::string device = names[n];
            // The kernel writes '/' in a device name as '!' in sysfs.
            std::replace(device.begin(), device.end(), '!', '/');
            // n counts within one driver only, so two cp210x ports become \Device\silabser0 and
            // \Device\silabser1.
            entries.push_back({prefix + std::to_string(n), "/dev/" + device, driver});
        }
    }
    return entries;
}

} // namespace ampertrace::winreg
