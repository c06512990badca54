// CDoReg over the registry layer's store in a temporary folder, and on
// Windows over the system's registry in a scratch Wine prefix.
#include "platform/winreg/win_registry.h"
#include "registry/c_do_reg.h"
#include "tests/registry/registry_sandbox.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace ampertrace::testing
{
namespace
{

using namespace winreg;

// The App Paths key opened straight through the registry API by the helpers below, so the tests
// see what the registry really holds rather than what CDoReg reports back; it names the same
// branch as kScratchAppPathsKey, which the sandbox empties before and after each test.
const std::string kAppPaths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";

class CDoRegTest : public RegistrySandbox
{
protected:
    CDoReg reg;

    // Type and size of a value as the registry holds it; false when it is missing.
    bool rawValue(const std::string &subKey, const std::string &name, DWORD &type,
                  std::vector<BYTE> &data)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (kAppPaths + "\\" + subKey).c_str(), 0, KEY_READ,
                          &key) != ERROR_SUCCESS)
            return false;
        DWORD size = 0;
        // The first query passes no buffer and only learns the size. The second fills a buffer of
        // exactly that size, so for a string written with its zero, data.size() counts that zero.
        LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size);
        if (rc == ERROR_SUCCESS) {
            data.assign(size, 0);
            rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, data.data(), &size);
        }
        RegCloseKey(key);
        // False both for a missing key and for a missing value; when the key cannot be opened,
        // type and data are left as the caller passed them.
        return rc == ERROR_SUCCESS;
    }

    DWORD valueCount(const std::string &subKey)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (kAppPaths + "\\" + subKey).c_str(), 0, KEY_READ,
                          &key) != ERROR_SUCCESS)
            return 0;
        DWORD count = 0;
        // Values are enumerated by index until the call fails, so count ends as the number of
        // values; the names these tests use are far shorter than the 256-byte buffer.
        for (;; ++count) {
            char name[256];
            DWORD length = sizeof name;
            if (RegEnumValueA(key, count, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
        }
        RegCloseKey(key);
        return count;
    }

    void writeRaw(const std::string &subKey, const std::string &name, DWORD type,
                  const std::vector<BYTE> &data)
    {
        HKEY key = nullptr;
        // A failing ASSERT here returns only from this helper, not from the calling test.
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (kAppPaths + "\\" + subKey).c_str(), 0,
                                KEY_SET_VALUE, &key),
                  ERROR_SUCCESS);
        // The bytes are stored exactly as given, with no zero added. This lets tests plant values
        // CDoReg would never write: other types, strings without their zero, or a DWORD of eight
        // bytes.
        EXPECT_EQ(RegSetValueExA(key, name.c_str(), 0, type, data.data(),
                                 static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
};

TEST_F(CDoRegTest, CreateThenExist)
{
    EXPECT_FALSE(reg.IsExistKeyLG("Tool.exe"));
    EXPECT_TRUE(reg.CreatKeyLG("Tool.exe"));
    EXPECT_TRUE(reg.IsExistKeyLG("Tool.exe"));
    // The base path ends in a backslash: the name is a key right below App Paths,
    // and an empty name is App Paths itself.
    EXPECT_TRUE(reg.IsExistKeyLG(""));
    // Opened through the raw API, so the check does not rest on CDoReg agreeing with itself.
    HKEY key = nullptr;
    EXPECT_EQ(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, (kAppPaths + "\\Tool.exe").c_str(), 0, KEY_READ, &key),
        ERROR_SUCCESS);
    RegCloseKey(key);

    // An existing key is opened, not changed.
    ASSERT_TRUE(reg.SetStringValueLG("Tool.exe", "", "/opt/tool/tool"));
    EXPECT_TRUE(reg.CreatKeyLG("Tool.exe"));
    EXPECT_EQ(reg.GetKeyValueLG("Tool.exe", ""), RegValue(std::string("/opt/tool/tool")));

    // One call makes the intermediate keys too, as the check on "Deep\\Er" shows.
    EXPECT_TRUE(reg.CreatKeyLG("Deep\\Er\\Key"));
    EXPECT_TRUE(reg.IsExistKeyLG("Deep\\Er"));
}

TEST_F(CDoRegTest, SubKeyCount)
{
    EXPECT_EQ(reg.SubKeyCount("Missing"), 0);
    ASSERT_TRUE(reg.CreatKeyLG("Parent"));
    EXPECT_EQ(reg.SubKeyCount("Parent"), 0);
    for (const char *child :
         {"Parent\\One", "Parent\\two", "Parent\\THREE", "Parent\\ONE", "Parent\\two\\grandchild"})
        ASSERT_TRUE(reg.CreatKeyLG(child));
    // Of the five created, "Parent\\ONE" is the same key as "Parent\\One", and the grandchild is
    // not direct, which leaves One, two and THREE.
    EXPECT_EQ(reg.SubKeyCount("Parent"), 3) << "direct subkeys only, letter case ignored";
    EXPECT_EQ(reg.SubKeyCount("parent\\TWO"), 1);
    // The empty name is App Paths itself; the sandbox emptied it, so Parent is its only child.
    EXPECT_EQ(reg.SubKeyCount(""), 1);
}

TEST_F(CDoRegTest, OnlyStringAndDwordTypesAreWritten)
{
    ASSERT_TRUE(reg.CreatKeyLG("Tool.exe"));
    // Any type other than 1 (REG_SZ) and 4 (REG_DWORD) is refused, including negative and largest
    // int32 codes, for text and for numbers alike.
    for (const std::int32_t type : {0, 2, 3, 5, 7, 11, -1, 0x7FFFFFFF}) {
        EXPECT_FALSE(reg.SetKeyValueLG("Tool.exe", "Value", type, std::string("text")))
            << "type " << type;
        EXPECT_FALSE(reg.SetKeyValueLG("Tool.exe", "Value", type, std::int32_t{7}))
            << "type " << type;
    }
    // The failed calls left no value behind, not even an empty one.
    EXPECT_EQ(valueCount("Tool.exe"), 0u) << "nothing written";
    // Unlike CreatKeyLG, the setter needs the key to exist already.
    EXPECT_FALSE(reg.SetKeyValueLG("Missing", "Value", 1, std::string("x")))
        << "a missing key is not created";
    EXPECT_FALSE(reg.IsExistKeyLG("Missing"));
}

struct Conversion {
    const char *label;
    std::int32_t type;
    RegData data;
    RegValue expected; // empty: the write fails and nothing is stored
};

class CDoRegConversion : public CDoRegTest, public ::testing::WithParamInterface<Conversion>
{
};

TEST_P(CDoRegConversion, SetKeyValueConvertsToTheType)
{
    const Conversion &c = GetParam();
    ASSERT_TRUE(reg.CreatKeyLG("Tool.exe"));
    const bool written = reg.SetKeyValueLG("Tool.exe", "Value", c.type, c.data);
    // The write must succeed exactly when the case names a value to read back.
    EXPECT_EQ(written, !std::holds_alternative<std::monostate>(c.expected));
    EXPECT_EQ(reg.GetKeyValueLG("Tool.exe", "Value"), c.expected);
    // After a refused write the key holds no value at all, rather than an empty string or a zero.
    if (!written) {
        EXPECT_EQ(valueCount("Tool.exe"), 0u);
    }
}

// Type 1 formats any input as text: -42 becomes "-42", 2.5 becomes "2.5", nothing becomes "". Type
// 4 parses " 123 " as 123, rounds halves to even (2.5 to 2, -3.5 to -4) and turns true into -1. It
// takes 2147483647 but refuses 2147483648, 3e10, non-numeric or empty text, and NaN.
INSTANTIATE_TEST_SUITE_P(
    Values, CDoRegConversion,
    ::testing::Values(
        Conversion{"TextAsString", 1, std::string("C:\\Tools\\tool.exe"),
                   std::string("C:\\Tools\\tool.exe")},
        Conversion{"NumberAsString", 1, std::int32_t{-42}, std::string("-42")},
        Conversion{"FractionAsString", 1, 2.5, std::string("2.5")},
        Conversion{"NothingAsString", 1, std::monostate{}, std::string()},
        Conversion{"NumberAsDword", 4, std::int32_t{-7}, std::int32_t{-7}},
        Conversion{"NumericTextAsDword", 4, std::string(" 123 "), std::int32_t{123}},
        Conversion{"HalfRoundsToEven", 4, 2.5, std::int32_t{2}},
        Conversion{"OtherHalfRoundsToEven", 4, -3.5, std::int32_t{-4}},
        Conversion{"TrueAsDword", 4, true, std::int32_t{-1}},
        Conversion{"LargestDword", 4, std::int64_t{2147483647}, std::int32_t{2147483647}},
        Conversion{"TooLargeForDword", 4, std::int64_t{2147483648}, std::monostate{}},
        Conversion{"TooLargeFractionForDword", 4, 3e10, std::monostate{}},
        Conversion{"NotANumber", 4, std::string("abc"), std::monostate{}},
        Conversion{"EmptyText", 4, std::string(""), std::monostate{}},
        Conversion{"NaN", 4, std::numeric_limits<double>::quiet_NaN(), std::monostate{}}),
    [](const auto &param) { return std::string(param.param.label); });

TEST_F(CDoRegTest, MissingAndForeignValuesReadEmpty)
{
    EXPECT_EQ(reg.GetKeyValueLG("Missing", "Value"), RegValue());
    ASSERT_TRUE(reg.CreatKeyLG("Tool.exe"));
    EXPECT_EQ(reg.GetKeyValueLG("Tool.exe", "Value"), RegValue());
    // A binary value, an expandable string, a multi-string, a QWORD and a REG_DWORD of eight bytes
    // rather than four are each read as an empty RegValue, not converted.
    writeRaw("Tool.exe", "Binary", REG_BINARY, {1, 2, 3, 4});
    writeRaw("Tool.exe", "Expand", REG_EXPAND_SZ, {'%', 'P', '%', 0});
    writeRaw("Tool.exe", "Multi", REG_MULTI_SZ, {'a', 0, 'b', 0, 0});
    writeRaw("Tool.exe", "Qword", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0});
    writeRaw("Tool.exe", "LongDword", REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0});
    for (const char *name : {"Binary", "Expand", "Multi", "Qword", "LongDword"})
        EXPECT_EQ(reg.GetKeyValueLG("Tool.exe", name), RegValue()) << name;
}

TEST_F(CDoRegTest, StringsRoundTripWithTheirZeroCounted)
{
    ASSERT_TRUE(reg.CreatKeyLG("Tool.exe"));
    // Empty text, multibyte UTF-8 (counted in bytes), 5000 characters and a trailing backslash all
    // keep their exact bytes.
    for (const std::string &text :
         {std::string(), std::string("/opt/tool/tool"), std::string("ünïcödé Ω µ"),
          std::string(5000, 'x'), std::string("C:\\Program Files\\Tool\\")}) {
        ASSERT_TRUE(reg.SetStringValueLG("Tool.exe", "Path", text));
        // Read back under a name in other letter case.
        EXPECT_EQ(reg.GetKeyValueLG("Tool.exe", "PATH"), RegValue(text));
        DWORD type = 0;
        std::vector<BYTE> data;
        ASSERT_TRUE(rawValue("Tool.exe", "Path", type, data));
        EXPECT_EQ(type, REG_SZ);
        // "/opt/tool/tool" is 14 bytes and is stored as 15, the last being its zero.
        EXPECT_EQ(data.size(), text.size() + 1);
        EXPECT_EQ(data.back(), 0);
    }
    // A string stored without its zero by another program loses no character.
    writeRaw("Tool.exe", "Bare", REG_SZ, {'a', 'b', 'c'});
    EXPECT_EQ(reg.GetKeyValueLG("Tool.exe", "Bare"), RegValue(std::string("abc")));
}

TEST_F(CDoRegTest, DwordsRoundTripAsFourBytes)
{
    ASSERT_TRUE(reg.CreatKeyLG("Tool.exe"));
    for (const std::int32_t number : {0, 1, -1, 19200, std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max()}) {
        ASSERT_TRUE(reg.SetLongValueLG("Tool.exe", "Count", number));
        EXPECT_EQ(reg.GetKeyValueLG("Tool.exe", "count"), RegValue(number));
        DWORD type = 0;
        std::vector<BYTE> data;
        ASSERT_TRUE(rawValue("Tool.exe", "Count", type, data));
        EXPECT_EQ(type, REG_DWORD);
        // Little-endian: 19200 is 0x4B00, stored as {0x00, 0x4B, 0x00, 0x00}, and -1 as four 0xFF
        // bytes.
        const auto bits = static_cast<std::uint32_t>(number);
        EXPECT_EQ(data, (std::vector<BYTE>{static_cast<BYTE>(bits), static_cast<BYTE>(bits >> 8),
                                           static_cast<BYTE>(bits >> 16),
                                           static_cast<BYTE>(bits >> 24)}));
    }
    // Neither setter creates a missing key.
    EXPECT_FALSE(reg.SetLongValueLG("Missing", "Count", 1));
    EXPECT_FALSE(reg.SetStringValueLG("Missing", "Path", "x"));
}

TEST_F(CDoRegTest, DeleteValue)
{
    ASSERT_TRUE(reg.CreatKeyLG("Tool.exe"));
    ASSERT_TRUE(reg.SetLongValueLG("Tool.exe", "Count", 3));
    EXPECT_TRUE(reg.DeleteKeyValueLG("Tool.exe", "COUNT"));
    // The value is already gone, so a second delete reports false.
    EXPECT_FALSE(reg.DeleteKeyValueLG("Tool.exe", "Count"));
    EXPECT_EQ(reg.GetKeyValueLG("Tool.exe", "Count"), RegValue());
    EXPECT_FALSE(reg.DeleteKeyValueLG("Missing", "Count"));
}

TEST_F(CDoRegTest, DeleteKeyRemovesTheWholeTree)
{
    // "Tree\\B1\\C1\\D1" adds a fourth level below a key that already exists.
    for (const char *path :
         {"Tree\\B1\\C1", "Tree\\B1\\C2", "Tree\\B2", "Tree\\B1\\C1\\D1", "Sibling"})
        ASSERT_TRUE(reg.CreatKeyLG(path));
    ASSERT_TRUE(reg.SetStringValueLG("Tree\\B1\\C2", "v", "x"));
    ASSERT_TRUE(reg.SetLongValueLG("Tree", "n", 1));

    // Every level goes, along with the values on Tree and on C2.
    EXPECT_TRUE(reg.DeleteKeyLG("Tree"));
    for (const char *path : {"Tree", "Tree\\B1", "Tree\\B1\\C1", "Tree\\B2"})
        EXPECT_FALSE(reg.IsExistKeyLG(path)) << path;
    EXPECT_TRUE(reg.IsExistKeyLG("Sibling"));
    // Sibling is the only key left below App Paths.
    EXPECT_EQ(reg.SubKeyCount(""), 1);

    ASSERT_TRUE(reg.CreatKeyLG("Leaf"));
    EXPECT_TRUE(reg.DeleteKeyLG("leaf"));
    EXPECT_FALSE(reg.IsExistKeyLG("Leaf"));
    EXPECT_FALSE(reg.DeleteKeyLG("Missing"));
    // A key that was already deleted reports false, the same as one that never existed.
    EXPECT_FALSE(reg.DeleteKeyLG("Leaf"));
}

TEST_F(CDoRegTest, LetterCaseIsIgnored)
{
    ASSERT_TRUE(reg.CreatKeyLG("Tool.EXE"));
    EXPECT_TRUE(reg.IsExistKeyLG("tool.exe"));
    ASSERT_TRUE(reg.SetKeyValueLG("TOOL.exe", "Path", 1, std::string("/opt/tool")));
    EXPECT_EQ(reg.GetKeyValueLG("tool.EXE", "PATH"), RegValue(std::string("/opt/tool")));
    // The differently cased names all reached one key.
    EXPECT_EQ(reg.SubKeyCount(""), 1);
    EXPECT_TRUE(reg.DeleteKeyLG("TOOL.EXE"));
    EXPECT_FALSE(reg.IsExistKeyLG("Tool.EXE"));
}

// Names that look like paths name keys below App Paths and nothing else.
TEST_F(CDoRegTest, NamesThatTryToLeaveTheStoreStayInside)
{
    // A backslash splits a name into keys, so "..\\..\\x" makes ".", no: a key ".." holding ".."
    // holding "x", and the plain ".." reuses that first key; "/" is an ordinary character in a
    // name.
    for (const std::string &name : {std::string("..\\..\\x"), std::string("a/../../b"),
                                    std::string("/etc/passwd"), std::string("..")}) {
        EXPECT_TRUE(reg.CreatKeyLG(name)) << name;
        EXPECT_TRUE(reg.IsExistKeyLG(name)) << name;
        EXPECT_TRUE(reg.SetStringValueLG(name, "../../v", "data")) << name;
        EXPECT_EQ(reg.GetKeyValueLG(name, "../../v"), RegValue(std::string("data")));
    }
    HKEY key = nullptr;
    // Nothing named "x" landed two levels up or at the root of HKEY_LOCAL_MACHINE.
    EXPECT_EQ(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\x", 0, KEY_READ, &key),
        ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "x", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // "..", "a/../../b" and "/etc/passwd" are three keys right below App Paths.
    EXPECT_EQ(reg.SubKeyCount(""), 3);
    // Off Windows this also checks that every file stays inside the store folder; on Windows it
    // checks nothing.
    expectConfinedToStore();
    EXPECT_TRUE(reg.DeleteKeyLG(".."));
    // Deleting ".." also removes its nested "..\\x" and leaves the other two keys.
    EXPECT_EQ(reg.SubKeyCount(""), 2);
}

// A name holding NUL would reach the registry cut short, naming another key or
// value than the caller's: every method refuses it.
TEST_F(CDoRegTest, NamesWithNulAreRefused)
{
    // Nine bytes whose C-string view is "Tool", an existing key with a value, so a cut-short name
    // would reach real data.
    const std::string withNul("Tool\0.exe", 9);
    ASSERT_TRUE(reg.CreatKeyLG("Tool"));
    ASSERT_TRUE(reg.SetStringValueLG("Tool", "v", "kept"));
    EXPECT_FALSE(reg.CreatKeyLG(withNul));
    EXPECT_FALSE(reg.IsExistKeyLG(withNul));
    EXPECT_FALSE(reg.SetStringValueLG(withNul, "v", "x"));
    EXPECT_FALSE(reg.SetStringValueLG("Tool", std::string("v\0w", 3), "x"));
    EXPECT_FALSE(reg.SetLongValueLG("Tool", std::string("v\0w", 3), 1));
    EXPECT_FALSE(reg.SetKeyValueLG(withNul, "v", 1, std::string("x")));
    EXPECT_EQ(reg.GetKeyValueLG(withNul, "v"), RegValue());
    EXPECT_FALSE(reg.DeleteKeyValueLG("Tool", std::string("v\0w", 3)));
    EXPECT_FALSE(reg.DeleteKeyLG(withNul));
    // A refused name counts zero subkeys, the same as a missing key.
    EXPECT_EQ(reg.SubKeyCount(withNul), 0);
    // After every refused call, Tool and its value are unchanged and no other key appeared.
    EXPECT_EQ(reg.GetKeyValueLG("Tool", "v"), RegValue(std::string("kept")));
    EXPECT_TRUE(reg.IsExistKeyLG("Tool"));
    EXPECT_EQ(reg.SubKeyCount(""), 1);
}

#ifndef _WIN32 // our store's folders
TEST_F(CDoRegTest, UnwritableStoreGivesFailureResults)
{
    // Permissions do not bind the superuser, so the writes would succeed and the expectations
    // below would not hold.
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the superuser";
    ASSERT_TRUE(reg.CreatKeyLG("Tool.exe"));
    ASSERT_TRUE(reg.SetLongValueLG("Tool.exe", "n", 5));
    // Write permission is taken from the store folder and every entry below it, so nothing there
    // can be created, changed or removed.
    fs::permissions(store(), fs::perms::owner_write, fs::perm_options::remove);
    for (const auto &entry : fs::recursive_directory_iterator(store()))
        fs::permissions(entry.path(), fs::perms::owner_write | fs::perms::group_write,
                        fs::perm_options::remove);
    EXPECT_FALSE(reg.CreatKeyLG("Other"));
    EXPECT_FALSE(reg.SetLongValueLG("Tool.exe", "n", 6));
    EXPECT_FALSE(reg.SetStringValueLG("Tool.exe", "s", "x"));
    EXPECT_FALSE(reg.DeleteKeyValueLG("Tool.exe", "n"));
    // DeleteKeyLG reports true although the key stays, as the next two checks show.
    EXPECT_TRUE(reg.DeleteKeyLG("Tool.exe")) << "true whenever the key could be opened";
    EXPECT_TRUE(reg.IsExistKeyLG("Tool.exe"));
    EXPECT_EQ(reg.GetKeyValueLG("Tool.exe", "n"), RegValue(std::int32_t{5}));
    // Owner write is given back to every entry below the store before TearDown removes the
    // sandbox.
    for (const auto &entry : fs::recursive_directory_iterator(store()))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
}

#endif

} // namespace
} // namespace ampertrace::testing
