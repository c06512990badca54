// A fixture of the kernel's tty devices (their sysfs view) and a registry
// store, in a folder of the test's own, in place of the machine's: the
// start-up look-up and the serial-port map see only the devices a test adds.
#pragma once

#include "platform/winreg/win_registry.h"
#include "tests/support/test_files.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace ampertrace::testing
{

// A tty as sysfs shows it below `sysfs`: class/tty/NAME links to the device
// folder, whose device/driver links to the driver. An empty driver makes a
// virtual tty (console, pseudo-terminal) without device/driver. `uartType`
// writes the line's "type" attribute when not empty.
inline void addFixtureTty(const std::filesystem::path &sysfs, const std::string &name,
                          const std::string &driver, const std::string &uartType = {})
{
    namespace fs = std::filesystem;
    const fs::path classDir = sysfs / "class" / "tty";
    fs::create_directories(classDir);
    fs::path deviceDir;
    if (driver.empty()) {
        deviceDir = sysfs / "devices" / "virtual" / "tty" / name;
        fs::create_directories(deviceDir);
    } else {
        const fs::path driverDir = sysfs / "bus" / "serial" / "drivers" / driver;
        const fs::path port = sysfs / "devices" / "ports" / (name + "-port");
        deviceDir = port / "tty" / name;
        fs::create_directories(driverDir);
        fs::create_directories(deviceDir);
        if (!fs::exists(port / "driver"))
            fs::create_directory_symlink(fs::relative(driverDir, port), port / "driver");
        fs::create_directory_symlink(fs::relative(port, deviceDir), deviceDir / "device");
    }
    if (!uartType.empty())
        std::ofstream(deviceDir / "type") << uartType << "\n";
    fs::create_directory_symlink(fs::relative(deviceDir, classDir), classDir / name);
}

// While it lives, the registry layer reads this fixture (no tty yet) and
// keeps its store here; afterwards the machine's own again.
class FixtureDeviceTree
{
public:
    FixtureDeviceTree() : m_root(makeTempFolder("ampertrace-devices"))
    {
        if (m_root.empty())
            return;
        std::filesystem::create_directories(sysfs() / "class" / "tty");
        winreg::configure({store(), sysfs()});
    }
    ~FixtureDeviceTree()
    {
        winreg::configure(winreg::defaultConfig());
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    FixtureDeviceTree(const FixtureDeviceTree &) = delete;
    FixtureDeviceTree &operator=(const FixtureDeviceTree &) = delete;

    bool isValid() const { return !m_root.empty(); }
    std::filesystem::path store() const { return m_root / "store"; }
    std::filesystem::path sysfs() const { return m_root / "sys"; }

    void addTty(const std::string &name, const std::string &driver,
                const std::string &uartType = {}) const
    {
        addFixtureTty(sysfs(), name, driver, uartType);
    }

private:
    std::filesystem::path m_root;
};

} // namespace ampertrace::testing
