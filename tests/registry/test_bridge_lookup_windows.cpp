// The start-up look-up of the meter's bridge in the system's serial-port map,
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM, with fixture values
// written into a scratch Wine prefix's registry.
#include "link/bridge_lookup.h"
#include "platform/winreg/win_registry.h"
#include "tests/registry/registry_sandbox.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ampertrace::testing
{
namespace
{

using namespace winreg;

const char *const kSerialComm = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
const char *const kBridgeNames[] = {"\\Device\\silabser0", "\\Device\\slabser0"};

struct LookupCase {
    const char *label;
    std::vector<std::pair<const char *, std::string>> values; // written as REG_SZ with their NUL
    std::optional<std::string> expected;
};

class BridgeLookup : public RegistrySandbox, public ::testing::WithParamInterface<LookupCase>
{
protected:
    void SetUp() override
    {
        RegistrySandbox::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSerialComm, 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &map, nullptr),
                  ERROR_SUCCESS);
        removeBridgeValues();
    }
    void TearDown() override
    {
        if (map != nullptr) {
            removeBridgeValues();
            RegCloseKey(map);
        }
        RegistrySandbox::TearDown();
    }
    void removeBridgeValues()
    {
        for (const char *name : kBridgeNames)
            RegDeleteValueA(map, name);
    }

    HKEY map = nullptr;
};

TEST_P(BridgeLookup, FindsTheBridgesPort)
{
    for (const auto &[name, data] : GetParam().values)
        ASSERT_EQ(RegSetValueExA(map, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(data.c_str()),
                                 static_cast<DWORD>(data.size() + 1)),
                  ERROR_SUCCESS);
    EXPECT_EQ(lookUpBridgePortName(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Maps, BridgeLookup,
    ::testing::Values(LookupCase{"Bridge", {{"\\Device\\silabser0", "COM7"}}, "COM7"},
                      LookupCase{"OtherDriverVariant", {{"\\Device\\slabser0", "COM12"}}, "COM12"},
                      LookupCase{"BothVariantsFirstWins",
                                 {{"\\Device\\slabser0", "COM4"}, {"\\Device\\silabser0", "COM7"}},
                                 "COM7"},
                      // A fresh prefix maps "\Device\Serial0" to COM1; only the bridge counts.
                      LookupCase{"NoBridge", {}, std::nullopt},
                      LookupCase{"EmptyName", {{"\\Device\\silabser0", ""}}, ""},
                      // Too long for the look-up's 100 bytes: the first query reports the
                      // size it needs, which must not become the second query's buffer size.
                      LookupCase{"NamesTooLongForTheBuffer",
                                 {{"\\Device\\silabser0", std::string(150, 'A')},
                                  {"\\Device\\slabser0", std::string(110, 'B')}},
                                 std::nullopt},
                      LookupCase{"FirstTooLongSecondFits",
                                 {{"\\Device\\silabser0", std::string(150, 'A')},
                                  {"\\Device\\slabser0", "COM3"}},
                                 "COM3"}),
    [](const auto &param) { return std::string(param.param.label); });

// The fresh prefix's own entry is there and read the same way.
using FreshPrefix = RegistrySandbox;

TEST_F(FreshPrefix, MapsTheFirstSerialPort)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSerialComm, 0, KEY_QUERY_VALUE, &key),
              ERROR_SUCCESS);
    char buffer[100] = {};
    DWORD size = sizeof buffer;
    DWORD type = REG_SZ;
    EXPECT_EQ(RegQueryValueExA(key, "\\Device\\Serial0", nullptr, &type,
                               reinterpret_cast<BYTE *>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 5u);
    EXPECT_STREQ(buffer, "COM1");
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

} // namespace
} // namespace ampertrace::testing
