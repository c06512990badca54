// The serial-port map HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM on
// fixture trees of the kernel's tty devices.
#include "platform/winreg/serialcomm_view.h"
#include "platform/winreg/win_registry.h"
#include "tests/registry/registry_sandbox.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace ampertrace::testing
{
namespace
{

using namespace winreg;

const char *const kSerialComm = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

// One tty that a test adds to the fixture tree through addTty, with its name, driver and uart type
// passed on as they stand.
struct Tty {
    std::string name;
    std::string driver; // empty: a virtual tty
    // Defaults to empty so that two-member lists such as {"ttyUSB0", "cp210x"} still build;
    // OnboardPortOnly sets "4" on ttyS0, which is listed, and "0" on ttyS1, which is not.
    std::string uartType = {};
};

// A named tree of ttys and the exact map expected from it; the label becomes the test's name.
struct MapCase {
    const char *label;
    std::vector<Tty> ttys;
    std::map<std::string, std::string> expected; // value name -> data
};

class SerialCommFixture : public RegistrySandbox
{
protected:
    // Lists the map's values by index until a call fails, checks that each is REG_SZ ending in its
    // zero, and returns name to text without that zero; for example, 13 bytes of "/dev/ttyUSB0"
    // and its zero become the 12-character string.
    std::map<std::string, std::string> readMap()
    {
        std::map<std::string, std::string> entries;
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSerialComm, 0, KEY_QUERY_VALUE, &key),
                  ERROR_SUCCESS);
        for (DWORD i = 0;; ++i) {
            // Both lengths are reset on each pass because the call overwrites them with the sizes
            // of the entry it just read.
            char name[64];
            DWORD nameLength = sizeof name;
            BYTE data[100];
            DWORD size = sizeof data;
            DWORD type = REG_NONE;
            // nameLength comes back without the NUL, so the name is built from that length rather
            // than by searching for the terminator.
            const LONG rc = RegEnumValueA(key, i, name, &nameLength, nullptr, &type, data, &size);
            if (rc != ERROR_SUCCESS) {
                // Any failure ends the loop, but only ERROR_NO_MORE_ITEMS passes the check.
                EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
                break;
            }
            EXPECT_EQ(type, REG_SZ);
            EXPECT_GT(size, 0u);
            EXPECT_EQ(data[size - 1], 0) << "string data ends in its zero";
            entries[std::string(name, nameLength)] =
                std::string(reinterpret_cast<const char *>(data), size - 1);
        }
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        return entries;
    }
};

class SerialCommMap : public SerialCommFixture, public ::testing::WithParamInterface<MapCase>
{
};

// The whole map is compared, so an extra entry fails the case just as a missing one does.
TEST_P(SerialCommMap, ListsTheSerialDevices)
{
    for (const Tty &tty : GetParam().ttys)
        addTty(tty.name, tty.driver, tty.uartType);
    EXPECT_EQ(readMap(), GetParam().expected);
}

// Ttys with an empty driver, added to every case; no expected map ever lists them.
const std::vector<Tty> kVirtualTtys = {{"tty0", ""}, {"tty1", ""}, {"ptmx", ""}, {"console", ""}};

// Takes the list by value and appends the virtual ttys after the case's own, so the tree holds
// them in that order.
std::vector<Tty> withVirtual(std::vector<Tty> ttys)
{
    ttys.insert(ttys.end(), kVirtualTtys.begin(), kVirtualTtys.end());
    return ttys;
}

// Each driver's prefix counts its own ports from 0 in natural order of the tty names: ttyUSB2
// becomes silabser0 ahead of ttyUSB10, and in MixedDrivers ftdi_sio's ttyUSB0 and cp210x's ttyUSB1
// both get index 0.
INSTANTIATE_TEST_SUITE_P(
    Trees, SerialCommMap,
    ::testing::Values(MapCase{"OneBridge",
                              withVirtual({{"ttyUSB0", "cp210x"}}),
                              {{"\\Device\\silabser0", "/dev/ttyUSB0"}}},
                      MapCase{"TwoBridgesInNaturalOrder",
                              withVirtual({{"ttyUSB10", "cp210x"}, {"ttyUSB2", "cp210x"}}),
                              {{"\\Device\\silabser0", "/dev/ttyUSB2"},
                               {"\\Device\\silabser1", "/dev/ttyUSB10"}}},
                      MapCase{"NoSerialDevice", withVirtual({}), {}},
                      MapCase{
                          "OnboardPortOnly",
                          withVirtual({{"ttyS0", "serial8250", "4"}, {"ttyS1", "serial8250", "0"}}),
                          {{"\\Device\\Serial0", "/dev/ttyS0"}}},
                      MapCase{"MixedDrivers",
                              withVirtual({{"ttyACM0", "cdc_acm"},
                                           {"ttyUSB1", "cp210x"},
                                           {"ttyUSB0", "ftdi_sio"},
                                           {"ttyS0", "serial8250"}}),
                              {{"\\Device\\cdc_acm0", "/dev/ttyACM0"},
                               {"\\Device\\ftdi_sio0", "/dev/ttyUSB0"},
                               {"\\Device\\silabser0", "/dev/ttyUSB1"},
                               {"\\Device\\Serial0", "/dev/ttyS0"}}}),
    [](const auto &param) { return std::string(param.param.label); });

using SerialCommKey = SerialCommFixture;

// The start-up look-up's way of reading the map: a buffer of 100, the size by
// reference, the type preset to REG_SZ, the bridge's first port under either
// of its driver's names.
TEST_F(SerialCommKey, StartupLookupReadsTheBridgePort)
{
    // One cp210x bridge, so the map holds only \Device\silabser0.
    addTty("ttyUSB0", "cp210x");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSerialComm, 0, KEY_QUERY_VALUE, &key),
              ERROR_SUCCESS);
    char buffer[100] = {};
    DWORD size = sizeof buffer;
    DWORD type = REG_SZ;
    // This name differs from the bridge's value name, so the query fails and leaves size at 100,
    // which lets the next query reuse it unchanged.
    EXPECT_EQ(RegQueryValueExA(key, "\\Device\\slabser0", nullptr, &type,
                               reinterpret_cast<BYTE *>(buffer), &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(RegQueryValueExA(key, "\\Device\\silabser0", nullptr, &type,
                               reinterpret_cast<BYTE *>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // 13 is the 12 characters of "/dev/ttyUSB0" plus the zero.
    ASSERT_EQ(size, 13u);
    EXPECT_EQ(std::string(buffer, size - 1), "/dev/ttyUSB0");
    // Letter case of the value name does not matter, as in the registry.
    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExA(key, "\\DEVICE\\SILABSER0", nullptr, &type,
                               reinterpret_cast<BYTE *>(buffer), &size),
              ERROR_SUCCESS);
    // 5 bytes is less than the 13 needed, so the call gives ERROR_MORE_DATA and sets size to 13.
    size = 5;
    EXPECT_EQ(RegQueryValueExA(key, "\\Device\\silabser0", nullptr, &type,
                               reinterpret_cast<BYTE *>(buffer), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 13u);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(SerialCommKey, ReadsTheDevicesAtQueryTime)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSerialComm, 0, KEY_READ, &key), ERROR_SUCCESS);
    // With null type and data pointers, only the size is asked for.
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "\\Device\\silabser0", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    // The tty is added after the key was opened; the same handle now finds the value, so the map
    // is read when it is queried, not when the key is opened.
    addTty("ttyUSB0", "cp210x");
    EXPECT_EQ(RegQueryValueExA(key, "\\Device\\silabser0", nullptr, nullptr, nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 13u);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(SerialCommKey, MissingDeviceTreeGivesAnEmptyMap)
{
    // The store is kept but the device tree points at a path that does not exist; the key still
    // opens and lists nothing.
    configure({store(), sandbox() / "no-such-sysfs"});
    EXPECT_TRUE(readMap().empty());
}

TEST_F(SerialCommKey, IsReadOnly)
{
    addTty("ttyUSB0", "cp210x");
    HKEY key = nullptr;
    // Every access mask that includes a write right is refused at open, and the handle stays null.
    for (const REGSAM access : {KEY_ALL_ACCESS, KEY_WRITE, KEY_QUERY_VALUE | KEY_SET_VALUE}) {
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSerialComm, 0, access, &key),
                  ERROR_ACCESS_DENIED);
        EXPECT_EQ(key, nullptr);
    }
    // Read access opens the key, but writes and deletes through that handle are still refused.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSerialComm, 0, KEY_READ, &key), ERROR_SUCCESS);
    const BYTE data[] = "/dev/evil";
    EXPECT_EQ(RegSetValueExA(key, "\\Device\\silabser0", 0, REG_SZ, data, sizeof data),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(key, "\\Device\\silabser0"), ERROR_ACCESS_DENIED);
    // An empty subkey name targets the handle's own key, so this tries to delete the map itself.
    EXPECT_EQ(RegDeleteKeyA(key, ""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    HKEY created = nullptr;
    // Creating below the map, beside it under HARDWARE, or at the map's own path is refused alike.
    for (const char *path : {"HARDWARE\\DEVICEMAP\\SERIALCOMM\\Sub", "HARDWARE\\Other",
                             "HARDWARE\\DEVICEMAP\\SERIALCOMM"}) {
        EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &created, nullptr),
                  ERROR_ACCESS_DENIED)
            << path;
    }
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, kSerialComm), ERROR_ACCESS_DENIED);
    // After all the refused calls, the map still shows just the one bridge.
    EXPECT_EQ(readMap(),
              (std::map<std::string, std::string>{{"\\Device\\silabser0", "/dev/ttyUSB0"}}));
    // No "hardware" entry appears in the store's HKEY_LOCAL_MACHINE folder, so none of the refused
    // calls wrote anything to disk.
    EXPECT_FALSE(fs::exists(store() / "HKEY_LOCAL_MACHINE" / "hardware"));
}

TEST_F(SerialCommKey, BranchLeadsToTheMap)
{
    HKEY key = nullptr;
    // The branch opens under lower case; its first subkey is listed as SERIALCOMM, it opens under
    // mixed case, and any other name beneath it is not found.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "hardware\\devicemap", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    char name[32];
    DWORD length = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, "SERIALCOMM");
    HKEY map = nullptr;
    EXPECT_EQ(RegOpenKeyExA(key, "SerialComm", 0, KEY_QUERY_VALUE, &map), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(map), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExA(key, "Other", 0, KEY_READ, &map), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST(SerialCommNames, NaturalOrder)
{
    // In each pair the first must sort before the second: digit runs compare by number (2 before
    // 10), text before the digits decides first (ttyACM9 before ttyUSB0), a name that is a prefix
    // comes first, and ttyUSB01 sorts before ttyUSB1.
    const std::vector<std::pair<std::string, std::string>> ordered = {{"ttyUSB2", "ttyUSB10"},
                                                                      {"ttyUSB0", "ttyUSB1"},
                                                                      {"ttyACM9", "ttyUSB0"},
                                                                      {"ttyS1", "ttyS01a"},
                                                                      {"a", "a0"},
                                                                      {"ttyUSB01", "ttyUSB1"}};
    for (const auto &[less, more] : ordered) {
        EXPECT_TRUE(naturalLess(less, more)) << less << " < " << more;
        // The reverse is checked as well, so the order is strict; an equal pair is not less either
        // way.
        EXPECT_FALSE(naturalLess(more, less)) << more << " < " << less;
    }
    EXPECT_FALSE(naturalLess("ttyUSB3", "ttyUSB3"));
    // cp210x and serial8250 map to their own prefixes, while pl2303 keeps its driver name after
    // \Device\.
    EXPECT_EQ(serialCommPrefix("cp210x"), "\\Device\\silabser");
    EXPECT_EQ(serialCommPrefix("serial8250"), "\\Device\\Serial");
    EXPECT_EQ(serialCommPrefix("pl2303"), "\\Device\\pl2303");
}

} // namespace
} // namespace ampertrace::testing
