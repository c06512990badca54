// One table of registry cases for both registries the program runs on: our
// own store off Windows, the system's registry on Windows (a scratch Wine
// prefix). Return codes are checked against their documented numbers, so the
// two sides must agree on them too.
#include "platform/winreg/win_registry.h"
#include "tests/registry/registry_sandbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ampertrace::testing
{
namespace
{

using namespace winreg;

// The documented numbers of the codes the callers look at.
constexpr LONG kSuccess = 0;
constexpr LONG kFileNotFound = 2;
constexpr LONG kMoreData = 234;
constexpr LONG kNoMoreItems = 259;

struct ValueCase {
    const char *label;
    const char *name;      // written under this spelling
    const char *otherCase; // and read, listed and deleted under this one
    DWORD type;
    std::vector<BYTE> data;
};

std::vector<BYTE> text(const std::string &s, bool withNul)
{
    std::vector<BYTE> bytes(s.begin(), s.end());
    if (withNul)
        bytes.push_back(0);
    return bytes;
}

class RegistryCases : public RegistrySandbox
{
protected:
    void SetUp() override
    {
        RegistrySandbox::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kScratchUserKey, 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                  &disposition),
                  kSuccess);
        EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    }
    void TearDown() override
    {
        if (key != nullptr) {
            EXPECT_EQ(RegCloseKey(key), kSuccess);
        }
        RegistrySandbox::TearDown();
    }

    std::vector<std::string> valueNames() const
    {
        std::vector<std::string> names;
        for (DWORD i = 0;; ++i) {
            char name[256];
            DWORD length = sizeof name;
            const LONG rc =
                RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (rc != kSuccess) {
                EXPECT_EQ(rc, kNoMoreItems);
                break;
            }
            names.emplace_back(name, length);
        }
        return names;
    }

    HKEY key = nullptr;
};

class RegistryValueCases : public RegistryCases, public ::testing::WithParamInterface<ValueCase>
{
};

// Write, size, too small a buffer, read, list, delete: each under the other
// spelling of the name.
TEST_P(RegistryValueCases, WriteQueryListDelete)
{
    const ValueCase &c = GetParam();
    const auto size = static_cast<DWORD>(c.data.size());
    // Windows looks one byte past a string written without its NUL and, when
    // that byte is a NUL, counts it in; a byte other than NUL there keeps both
    // registries to the size given.
    std::vector<BYTE> written = c.data;
    written.push_back('X');
    ASSERT_EQ(RegSetValueExA(key, c.name, 0, c.type, written.data(), size), kSuccess);

    DWORD type = REG_NONE;
    DWORD got = 0;
    ASSERT_EQ(RegQueryValueExA(key, c.otherCase, nullptr, &type, nullptr, &got), kSuccess);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(got, size) << "the size as written, a string's NUL counted only when written";

    std::vector<BYTE> buffer(size + 8, 0xAA);
    if (size > 1) {
        got = size - 1;
        EXPECT_EQ(RegQueryValueExA(key, c.otherCase, nullptr, &type, buffer.data(), &got),
                  kMoreData);
        EXPECT_EQ(got, size) << "the size needed";
    }
    got = static_cast<DWORD>(buffer.size());
    ASSERT_EQ(RegQueryValueExA(key, c.otherCase, nullptr, &type, buffer.data(), &got), kSuccess);
    EXPECT_EQ(got, size);
    EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + size), c.data);

    EXPECT_EQ(valueNames(), std::vector<std::string>{c.name}) << "listed under its first spelling";

    EXPECT_EQ(RegDeleteValueA(key, c.otherCase), kSuccess);
    EXPECT_EQ(RegDeleteValueA(key, c.name), kFileNotFound);
    got = 77;
    EXPECT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, nullptr, &got), kFileNotFound);
    EXPECT_TRUE(valueNames().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Values, RegistryValueCases,
    ::testing::Values(ValueCase{"StringWithNul", "InstallPath", "INSTALLPATH", REG_SZ,
                                text("C:\\Tools\\tool.exe", true)},
                      ValueCase{"StringWithoutNul", "Bare", "bARE", REG_SZ, text("COM7", false)},
                      ValueCase{"EmptyStringWithNul", "Empty", "empty", REG_SZ, text("", true)},
                      ValueCase{"PortName", "\\Device\\silabser0", "\\DEVICE\\SILABSER0", REG_SZ,
                                text("COM7", true)},
                      ValueCase{"Dword", "Count", "count", REG_DWORD, {0xFE, 0xFF, 0xFF, 0xFF}},
                      ValueCase{"Binary", "Blob", "BLOB", REG_BINARY, {0, 1, 0, 2, 0xFF}}),
    [](const auto &param) { return std::string(param.param.label); });

// Keys: created under one spelling, opened, listed and deleted under another;
// the codes for what is missing.
TEST_F(RegistryCases, KeysCreateEnumerateDelete)
{
    for (const char *name : {"delta", "Alpha", "charlie\\grandchild", "BRAVO"}) {
        HKEY child = nullptr;
        ASSERT_EQ(RegCreateKeyExA(key, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &child, nullptr),
                  kSuccess);
        EXPECT_EQ(RegCloseKey(child), kSuccess);
    }
    DWORD disposition = 0;
    HKEY again = nullptr;
    ASSERT_EQ(RegCreateKeyExA(key, "ALPHA", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &again, &disposition),
              kSuccess);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(RegCloseKey(again), kSuccess);

    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD length = sizeof name;
        const LONG rc = RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc != kSuccess) {
            EXPECT_EQ(rc, kNoMoreItems);
            break;
        }
        EXPECT_EQ(length, std::string(name).size()) << "the length without the NUL";
        names.emplace_back(name, length);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "BRAVO", "charlie", "delta"}));

    // The name buffer must hold the name and its NUL.
    char name[8];
    DWORD length = 5;
    EXPECT_EQ(RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), kMoreData);

    HKEY missing = nullptr;
    EXPECT_EQ(RegOpenKeyExA(key, "echo", 0, KEY_READ, &missing), kFileNotFound);
    EXPECT_EQ(RegDeleteKeyA(key, "echo"), kFileNotFound);
    EXPECT_NE(RegDeleteKeyA(key, "Charlie"), kSuccess) << "a key with subkeys stays";
    EXPECT_EQ(RegDeleteKeyA(key, "CHARLIE\\GRANDCHILD"), kSuccess);
    EXPECT_EQ(RegDeleteKeyA(key, "Charlie"), kSuccess);
    EXPECT_EQ(RegDeleteKeyA(key, "charlie"), kFileNotFound);
    HKEY bravo = nullptr;
    ASSERT_EQ(RegOpenKeyExA(key, "bravo", 0, KEY_READ, &bravo), kSuccess);
    EXPECT_EQ(RegCloseKey(bravo), kSuccess);
}

} // namespace
} // namespace ampertrace::testing
