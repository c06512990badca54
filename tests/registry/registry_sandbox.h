// A throwaway registry for the registry tests. Off Windows the layer's store
// and device tree live in a fresh folder, with helpers to build a fixture of
// the kernel's tty devices and to check that nothing was written outside the
// store. On Windows the tests run on the system's registry, and only where it
// is a scratch one (scripts/test-windows runs them in a Wine prefix of their
// own and says so with AMPERTRACE_SCRATCH_REGISTRY=1): the branches the tests
// use start empty and are removed again.
#pragma once

#include "tests/support/test_files.h"
#ifndef _WIN32
#include "tests/support/fixture_device_tree.h"
#endif
#include "platform/winreg/win_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace ampertrace::testing
{

namespace fs = std::filesystem;

// Deletes `path` below `root` with everything below it; true when it is gone.
inline bool deleteKeyTree(winreg::HKEY root, const std::string &path)
{
    using namespace winreg;
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (opened == ERROR_FILE_NOT_FOUND)
        return true;
    if (opened != ERROR_SUCCESS)
        return false;
    for (;;) {
        char name[256];
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS ||
            !deleteKeyTree(key, std::string(name, length)))
            break;
    }
    RegCloseKey(key);
    return RegDeleteKeyA(root, path.c_str()) == ERROR_SUCCESS;
}

// Keys the tests create, emptied before and after each test on a scratch registry.
inline const char *const kScratchUserKey = "Software\\Ampertrace Test";
inline const char *const kScratchAppPathsKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";

class RegistrySandbox : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifdef _WIN32
        const char *scratch = std::getenv("AMPERTRACE_SCRATCH_REGISTRY");
        if (scratch == nullptr || std::string(scratch) != "1")
            GTEST_SKIP() << "writes to the system's registry only in a scratch one "
                            "(scripts/test-windows runs the suites in a Wine prefix of their own)";
        ASSERT_TRUE(deleteKeyTree(HKEY_CURRENT_USER, kScratchUserKey));
        ASSERT_TRUE(deleteKeyTree(HKEY_LOCAL_MACHINE, kScratchAppPathsKey));
        scratchInUse_ = true;
#else
        sandbox_ = makeTempFolder("ampertrace-registry");
        ASSERT_FALSE(sandbox_.empty());
        fs::create_directories(store());
        fs::create_directories(sysfs());
        winreg::configure({store(), sysfs()});
#endif
    }

    void TearDown() override
    {
#ifdef _WIN32
        if (scratchInUse_) {
            EXPECT_TRUE(deleteKeyTree(HKEY_CURRENT_USER, kScratchUserKey));
            EXPECT_TRUE(deleteKeyTree(HKEY_LOCAL_MACHINE, kScratchAppPathsKey));
        }
#else
        EXPECT_EQ(winreg::openKeyCount(), 0u) << "a key handle was left open";
        std::error_code ec;
        fs::permissions(sandbox_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(sandbox_, ec);
#endif
    }

#ifndef _WIN32
    fs::path sandbox() const
    {
        return sandbox_;
    }
    fs::path store() const
    {
        return sandbox_ / "store";
    }
    fs::path sysfs() const
    {
        return sandbox_ / "sys";
    }

    // A tty in the sandbox's device tree (addFixtureTty).
    void addTty(const std::string &name, const std::string &driver,
                const std::string &uartType = {})
    {
        addFixtureTty(sysfs(), name, driver, uartType);
    }

#endif

    // Every entry below the store root is a plain file or folder whose real
    // path lies inside the root, and the sandbox holds nothing but the store
    // and the device tree. (The system's registry has no folders to leave.)
    void expectConfinedToStore() const
    {
#ifndef _WIN32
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
#endif
    }

private:
    fs::path sandbox_;
    bool scratchInUse_ = false;
};

} // namespace ampertrace::testing
