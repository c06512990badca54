// A temporary sandbox for registry tests: the layer's store and device tree
// live in a fresh folder, with helpers to build a fixture of the kernel's tty
// devices and to check that nothing was written outside the store.
#pragma once

#include "win_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ampertrace::testing
{

namespace fs = std::filesystem;

class RegistrySandbox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "ampertrace-registry-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        sandbox_ = pattern;
        fs::create_directories(store());
        fs::create_directories(sysfs());
        winreg::configure({store(), sysfs()});
    }

    void TearDown() override
    {
        EXPECT_EQ(winreg::openKeyCount(), 0u) << "a key handle was left open";
        std::error_code ec;
        fs::permissions(sandbox_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(sandbox_, ec);
    }

    fs::path sandbox() const { return sandbox_; }
    fs::path store() const { return sandbox_ / "store"; }
    fs::path sysfs() const { return sandbox_ / "sys"; }

    // A tty as sysfs shows it: class/tty/NAME links to the device folder, whose
    // device/driver links to the driver. An empty driver makes a virtual tty
    // (console, pseudo-terminal) without device/driver. `uartType` writes the
    // line's "type" attribute when not empty.
    void addTty(const std::string &name, const std::string &driver,
                const std::string &uartType = {})
    {
        const fs::path classDir = sysfs() / "class" / "tty";
        fs::create_directories(classDir);
        fs::path deviceDir;
        if (driver.empty()) {
            deviceDir = sysfs() / "devices" / "virtual" / "tty" / name;
            fs::create_directories(deviceDir);
        } else {
            const fs::path driverDir = sysfs() / "bus" / "serial" / "drivers" / driver;
            const fs::path port = sysfs() / "devices" / "ports" / (name + "-port");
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

    // Every entry below the store root is a plain file or folder whose real
    // path lies inside the root, and the sandbox holds nothing but the store
    // and the device tree.
    void expectConfinedToStore() const
    {
        std::vector<std::string> top;
        for (const auto &entry : fs::directory_iterator(sandbox_))
            top.push_back(entry.path().filename().string());
        std::sort(top.begin(), top.end());
        EXPECT_EQ(top, (std::vector<std::string>{"store", "sys"}));
        const fs::path root = fs::canonical(store());
        for (const auto &entry : fs::recursive_directory_iterator(root)) {
            const auto status = entry.symlink_status();
            EXPECT_TRUE(fs::is_regular_file(status) || fs::is_directory(status)) << entry.path();
            const fs::path real = fs::canonical(entry.path());
            const auto [rootEnd, ignored] =
                std::mismatch(root.begin(), root.end(), real.begin(), real.end());
            EXPECT_EQ(rootEnd, root.end()) << real << " is outside " << root;
            EXPECT_NE(real, root.parent_path());
        }
    }

private:
    fs::path sandbox_;
};

} // namespace ampertrace::testing
