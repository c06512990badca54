// The registry layer's own store: return codes, the query protocol, handles,
// enumeration, letter case, deletion, and names that try to leave the store.
#include "platform/winreg/registry_store.h"
#include "platform/winreg/win_registry.h"
#include "tests/registry/registry_sandbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace ampertrace::testing
{
namespace
{

using namespace winreg;

// The key the store tests create under HKEY_LOCAL_MACHINE; the space in it is part of the name.
const char *const kTestKey = "SOFTWARE\\Ampertrace Test";

class WinregStore : public RegistrySandbox
{
protected:
    // Creates or opens a path under HKEY_LOCAL_MACHINE with the non-volatile option, expects
    // success, and returns whatever handle the call left; disposition is passed on and may be
    // null.
    HKEY create(const std::string &path, DWORD *disposition = nullptr,
                REGSAM access = KEY_ALL_ACCESS)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, access, nullptr, &key, disposition),
                  ERROR_SUCCESS)
            << path;
        return key;
    }

    // Returns the code rather than checking it, so tests can expect failures; the call writes key.
    LONG open(const std::string &path, HKEY &key, REGSAM access = KEY_ALL_ACCESS)
    {
        return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &key);
    }

    // Writes the text with its zero, so the size is length plus one; "default" gives 8.
    static LONG setString(HKEY key, const char *name, const std::string &text)
    {
        return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                              static_cast<DWORD>(text.size() + 1));
    }

    // Lists subkeys by index until ERROR_NO_MORE_ITEMS; any other code is flagged and also ends
    // the loop, and each name is built from the returned length.
    static std::vector<std::string> subKeys(HKEY key)
    {
        std::vector<std::string> names;
        for (DWORD i = 0;; ++i) {
            char name[256];
            DWORD length = sizeof name;
            const LONG rc =
                RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (rc == ERROR_NO_MORE_ITEMS)
                break;
            EXPECT_EQ(rc, ERROR_SUCCESS);
            if (rc != ERROR_SUCCESS)
                break;
            names.emplace_back(name, length);
        }
        return names;
    }
};

TEST_F(WinregStore, OpenCreateCloseReturnCodes)
{
    // Preset to a non-null value so the check below shows that a failed open clears it.
    HKEY key = reinterpret_cast<HKEY>(std::uintptr_t{1});
    EXPECT_EQ(open(kTestKey, key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr) << "a failed open leaves no handle";

    DWORD disposition = 0;
    // Creating Inner also creates the missing kTestKey above it, which the open with a trailing
    // backslash then finds.
    HKEY created = create(std::string(kTestKey) + "\\Inner", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    HKEY again = create(std::string(kTestKey) + "\\Inner", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    // A second create of the same key returns a separate handle.
    EXPECT_NE(created, again);

    // Missing keys on the way were created too; a trailing backslash names the same key.
    EXPECT_EQ(open(std::string(kTestKey) + "\\", key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    EXPECT_EQ(RegCloseKey(created), ERROR_SUCCESS);
    // A second close of the same handle gives ERROR_INVALID_HANDLE, and a query through it is
    // refused the same way.
    EXPECT_EQ(RegCloseKey(created), ERROR_INVALID_HANDLE);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(created, "", nullptr, nullptr, nullptr, &size),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS) << "predefined keys stay open";
    // Volatile keys are not offered; the call reports ERROR_CALL_NOT_IMPLEMENTED.
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "x", 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_CALL_NOT_IMPLEMENTED);
}

struct QueryCase {
    const char *label;
    DWORD type;
    std::vector<BYTE> data;
};

class WinregQuery : public WinregStore, public ::testing::WithParamInterface<QueryCase>
{
};

// The query protocol callers rely on: size first, then data; too small a buffer
// gives ERROR_MORE_DATA and the size needed; sizes count a string's zero.
TEST_P(WinregQuery, SizeThenData)
{
    const QueryCase &c = GetParam();
    HKEY key = create(kTestKey);
    ASSERT_EQ(
        RegSetValueExA(key, "Value", 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
        ERROR_SUCCESS);
    const auto size = static_cast<DWORD>(c.data.size());

    DWORD type = REG_NONE;
    DWORD got = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Value", nullptr, &type, nullptr, &got), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(got, size);

    // Filled with 0xAA and eight extra bytes, so only the first size bytes compared below show
    // what the call wrote.
    std::vector<BYTE> buffer(size + 8, 0xAA);
    // The guard keeps size - 1 from wrapping for EmptyBinary; for "/dev/ttyUSB0", size is 13, and
    // both 0 and 12 must give ERROR_MORE_DATA with got set to 13 and the type still reported.
    if (size > 0) {
        for (const DWORD tooSmall : {DWORD{0}, size - 1}) {
            got = tooSmall;
            type = REG_NONE;
            EXPECT_EQ(RegQueryValueExA(key, "Value", nullptr, &type, buffer.data(), &got),
                      ERROR_MORE_DATA);
            EXPECT_EQ(got, size);
            EXPECT_EQ(type, c.type);
        }
    }
    // The exact size and a larger buffer both succeed and report the true size, not the buffer's.
    for (const DWORD enough : {size, size + 8}) {
        got = enough;
        EXPECT_EQ(RegQueryValueExA(key, "Value", nullptr, &type, buffer.data(), &got),
                  ERROR_SUCCESS);
        EXPECT_EQ(got, size);
        EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + size), c.data);
    }
    // A data buffer without a size pointer is refused with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(RegQueryValueExA(key, "Value", nullptr, &type, buffer.data(), nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// Text bytes, with a zero appended unless withZero is false.
std::vector<BYTE> bytesOf(const std::string &text, bool withZero = true)
{
    std::vector<BYTE> bytes(text.begin(), text.end());
    if (withZero)
        bytes.push_back(0);
    return bytes;
}

// EmptyString is one byte, its zero; EmptyBinary is zero bytes and skips the too-small loop.
INSTANTIATE_TEST_SUITE_P(Types, WinregQuery,
                         ::testing::Values(QueryCase{"String", REG_SZ, bytesOf("/dev/ttyUSB0")},
                                           QueryCase{"EmptyString", REG_SZ, bytesOf("")},
                                           QueryCase{"Dword", REG_DWORD, {0xFE, 0xFF, 0xFF, 0xFF}},
                                           QueryCase{"Binary", REG_BINARY, {0, 1, 0, 2, 0xFF}},
                                           QueryCase{"EmptyBinary", REG_BINARY, {}},
                                           QueryCase{"ExpandString", REG_EXPAND_SZ,
                                                     bytesOf("%HOME%")}),
                         [](const auto &param) { return std::string(param.param.label); });

TEST_F(WinregStore, ValuesDefaultMissingDeletedAndRewritten)
{
    HKEY key = create(kTestKey);
    // Both preset to 77 so the check below shows that a failed query leaves them unchanged.
    DWORD size = 77;
    DWORD type = 77;
    EXPECT_EQ(RegQueryValueExA(key, "", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(size, 77u) << "a failed query leaves the size alone";

    // A null and an empty name are the same default value.
    ASSERT_EQ(setString(key, nullptr, "default"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(key, "", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    // Seven characters of "default" plus its zero.
    EXPECT_EQ(size, 8u);

    // Rewriting a value under another spelling and type replaces it.
    ASSERT_EQ(setString(key, "Name", "first"), ERROR_SUCCESS);
    const BYTE dword[4] = {5, 0, 0, 0};
    ASSERT_EQ(RegSetValueExA(key, "NAME", 0, REG_DWORD, dword, 4), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(key, "name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);
    char name[32];
    DWORD nameLength = sizeof name;
    // The key now holds exactly two values, the default at index 0 and Name at index 1, so the
    // rewrite under NAME added no third.
    ASSERT_EQ(RegEnumValueA(key, 1, name, &nameLength, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, "Name") << "the first spelling is kept";
    nameLength = sizeof name;
    EXPECT_EQ(RegEnumValueA(key, 2, name, &nameLength, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);

    // Deleting under any spelling removes the value for every spelling.
    EXPECT_EQ(RegDeleteValueA(key, "nAmE"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "Name"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // Values persist: a fresh start on the same store reads them back.
    configure({store(), sysfs()});
    ASSERT_EQ(open(kTestKey, key), ERROR_SUCCESS);
    char text[16] = {};
    size = sizeof text;
    EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(text), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, "default");
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(WinregStore, AccessRightsOfTheHandle)
{
    // The handle is closed at once; only the key's existence matters here.
    RegCloseKey(create(kTestKey));
    HKEY reader = nullptr;
    // KEY_READ may neither write nor delete values; KEY_SET_VALUE, below, may write but neither
    // query nor list.
    ASSERT_EQ(open(kTestKey, reader, KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(setString(reader, "x", "y"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(reader, "x"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(reader), ERROR_SUCCESS);

    HKEY writer = nullptr;
    ASSERT_EQ(open(kTestKey, writer, KEY_SET_VALUE), ERROR_SUCCESS);
    EXPECT_EQ(setString(writer, "x", "y"), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(writer, "x", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    char name[8];
    DWORD length = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(writer, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(writer), ERROR_SUCCESS);
}

TEST_F(WinregStore, EnumerationByIndexInNameOrder)
{
    HKEY parent = create(kTestKey);
    // Created in mixed order and letter case; the listing sorts them ignoring case and keeps each
    // spelling.
    for (const char *name : {"delta", "Alpha", "charlie", "BRAVO"})
        EXPECT_EQ(RegCloseKey(create(std::string(kTestKey) + "\\" + name)), ERROR_SUCCESS);
    // A grandchild under delta is not listed, since only direct subkeys count.
    RegCloseKey(create(std::string(kTestKey) + "\\delta\\grandchild"));

    EXPECT_EQ(subKeys(parent), (std::vector<std::string>{"Alpha", "BRAVO", "charlie", "delta"}));

    // The buffer holds the name and its zero; the length comes back without it.
    char name[8];
    // "Alpha" needs 6 bytes with its zero, so 5 gives ERROR_MORE_DATA, and 6 succeeds with the
    // length 5 returned.
    DWORD length = 5;
    EXPECT_EQ(RegEnumKeyExA(parent, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    length = 6;
    FILETIME written{0, 0};
    char className[4] = "xyz";
    DWORD classLength = sizeof className;
    // The class comes back empty with length 0, and the last-write time is filled in.
    EXPECT_EQ(RegEnumKeyExA(parent, 0, name, &length, nullptr, className, &classLength, &written),
              ERROR_SUCCESS);
    EXPECT_EQ(length, 5u);
    EXPECT_STREQ(name, "Alpha");
    EXPECT_EQ(classLength, 0u);
    EXPECT_NE(written.dwHighDateTime, 0u);
    length = sizeof name;
    // Index 4 is one past the four children.
    EXPECT_EQ(RegEnumKeyExA(parent, 4, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegCloseKey(parent), ERROR_SUCCESS);

    // HKEY_LOCAL_MACHINE lists the device map's branch beside the stored keys.
    EXPECT_EQ(subKeys(HKEY_LOCAL_MACHINE), (std::vector<std::string>{"HARDWARE", "SOFTWARE"}));
}

TEST_F(WinregStore, NamesIgnoreLetterCaseAndKeepTheirSpelling)
{
    // Each path component matches regardless of letter case, so the second create opens the first
    // key.
    RegCloseKey(create("SOFTWARE\\Vendor\\Tool.EXE"));
    DWORD disposition = 0;
    HKEY key = create("software\\VENDOR\\tool.exe", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    ASSERT_EQ(setString(key, "InstallPath", "/opt/tool"), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    ASSERT_EQ(open("Software\\vendor\\TOOL.exe", key, KEY_READ), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "INSTALLPATH", nullptr, nullptr, nullptr, &size),
              ERROR_SUCCESS);
    // Nine characters of "/opt/tool" plus its zero.
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    ASSERT_EQ(open("SOFTWARE\\Vendor", key), ERROR_SUCCESS);
    // The listing keeps the spelling the key was created with.
    EXPECT_EQ(subKeys(key), (std::vector<std::string>{"Tool.EXE"}));
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(WinregStore, KeyWithSubkeysIsNotDeleted)
{
    RegCloseKey(create(std::string(kTestKey) + "\\Child\\Grandchild"));
    // A key that still has a subkey cannot be deleted, and it stays usable.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(kTestKey) + "\\Child").c_str()),
              ERROR_ACCESS_DENIED);
    HKEY child = nullptr;
    ASSERT_EQ(open(std::string(kTestKey) + "\\Child", child), ERROR_SUCCESS);
    EXPECT_EQ(setString(child, "kept", "yes"), ERROR_SUCCESS);

    // Deleting through the handle is relative to it and ignores case; a second delete finds
    // nothing.
    EXPECT_EQ(RegDeleteKeyA(child, "GRANDCHILD"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(child, "Grandchild"), ERROR_FILE_NOT_FOUND);
    // An empty subkey name deletes the handle's own key; the handle then reports it gone.
    EXPECT_EQ(RegDeleteKeyA(child, ""), ERROR_SUCCESS);
    DWORD size = 0;
    // The handle outlives its key: queries and writes report ERROR_KEY_DELETED, yet closing still
    // succeeds.
    EXPECT_EQ(RegQueryValueExA(child, "kept", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(setString(child, "kept", "again"), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);

    // A key of the same name created later is a new, empty key.
    HKEY fresh = create(std::string(kTestKey) + "\\Child");
    // The recreated key starts with none of the old values.
    EXPECT_EQ(RegQueryValueExA(fresh, "kept", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(fresh), ERROR_SUCCESS);

    // The root cannot be deleted through an empty name, and a null name is refused as a bad
    // parameter.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, nullptr), ERROR_INVALID_PARAMETER);
}

// Key names that look like paths are names, nothing more: each stays one key
// inside the store, reads back with its spelling, and leaves no trace outside.
class WinregHostileKeyName : public WinregStore, public ::testing::WithParamInterface<std::string>
{
};

TEST_P(WinregHostileKeyName, StaysInsideTheStore)
{
    const std::string &name = GetParam();
    const std::string parentPath = std::string(kTestKey) + "\\Parent";
    // The name is used as a single component under Parent; the two values below use slashes and
    // backslashes in value names.
    HKEY key = create(parentPath + "\\" + name);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(setString(key, "..\\..\\value", "data"), ERROR_SUCCESS);
    EXPECT_EQ(setString(key, "/tmp/ampertrace-escape", "data"), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    HKEY parent = nullptr;
    ASSERT_EQ(open(parentPath, parent), ERROR_SUCCESS);
    // The parent lists exactly one child under the exact spelling, so the name was neither split
    // nor resolved as a path.
    EXPECT_EQ(subKeys(parent), std::vector<std::string>{name});
    HKEY again = nullptr;
    EXPECT_EQ(RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ, &again), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);
    expectConfinedToStore();
    // The value whose name looks like an absolute path created no file there.
    EXPECT_FALSE(fs::exists("/tmp/ampertrace-escape"));

    // Deleting by the same name leaves the parent with no subkeys.
    EXPECT_EQ(RegDeleteKeyA(parent, name.c_str()), ERROR_SUCCESS);
    EXPECT_TRUE(subKeys(parent).empty());
    EXPECT_EQ(RegCloseKey(parent), ERROR_SUCCESS);
}

// Every byte from 1 to 255 except the backslash, which separates key components; zero is left out
// because names are passed as C strings.
std::string everyByte()
{
    std::string bytes;
    for (int b = 1; b < 256; ++b) {
        if (b != '\\')
            bytes.push_back(static_cast<char>(b));
    }
    return bytes;
}

// 255 'A's is the longest name accepted, since 256 is refused in the test below.
INSTANTIATE_TEST_SUITE_P(Names, WinregHostileKeyName,
                         ::testing::Values("..", ".", "...", "a/../../b", "/etc/passwd", "C:",
                                           "%2e%2e", "~", ".name", ".values", "%", "tab\there",
                                           "ünïcödé", std::string(255, 'A'), everyByte()));

TEST_F(WinregStore, DotDotComponentsAreKeysNotParentFolders)
{
    // Each ".." is a key name, so this creates three nested keys below kTestKey rather than x at
    // the root or under SOFTWARE.
    HKEY key = create(std::string(kTestKey) + "\\..\\..\\x");
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    HKEY probe = nullptr;
    EXPECT_EQ(open("x", probe), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(open("SOFTWARE\\x", probe), ERROR_FILE_NOT_FOUND);
    // kTestKey\.. opens and holds exactly one child, the next "..".
    ASSERT_EQ(open(std::string(kTestKey) + "\\..", probe), ERROR_SUCCESS);
    EXPECT_EQ(subKeys(probe), std::vector<std::string>{".."});
    EXPECT_EQ(RegCloseKey(probe), ERROR_SUCCESS);
    expectConfinedToStore();
}

TEST_F(WinregStore, OverlongKeyNameIsRefused)
{
    HKEY key = nullptr;
    // A 256-character key name is refused, and no handle is returned.
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, std::string(256, 'k').c_str(), 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key, nullptr);
}

// Long names share a cut folder name and differ only in the hash at its end.
TEST_F(WinregStore, LongNamesWithACommonStartStayApart)
{
    // 230 shared characters followed by one that differs.
    const std::string start(230, 'n');
    HKEY a = create(std::string(kTestKey) + "\\" + start + "A");
    HKEY b = create(std::string(kTestKey) + "\\" + start + "B");
    // Different defaults, "a" (2 bytes) and "bb" (3 bytes); reading 2 back through a shows the two
    // keys do not share storage.
    EXPECT_EQ(setString(a, "", "a"), ERROR_SUCCESS);
    EXPECT_EQ(setString(b, "", "bb"), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(a, "", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 2u);
    RegCloseKey(a);
    RegCloseKey(b);
    HKEY parent = nullptr;
    ASSERT_EQ(open(kTestKey, parent), ERROR_SUCCESS);
    // The parent lists both keys separately.
    EXPECT_EQ(subKeys(parent).size(), 2u);
    RegCloseKey(parent);
}

TEST(WinregStoreNames, FolderNameIsOneSafeComponent)
{
    for (const std::string &name :
         {std::string(".."), std::string("."), std::string("a/b"), std::string("/abs"),
          std::string(255, '/'), std::string("\xff\x80"), std::string("UPPER")}) {
        // For each sample the folder name is non-empty, does not start with '.', holds no '/' or
        // NUL, and is at most 200 bytes, which keeps it a single entry that the dot-named store
        // files cannot clash with.
        const std::string folder = store::encodeKeyName(name);
        EXPECT_FALSE(folder.empty());
        EXPECT_NE(folder.front(), '.') << name;
        EXPECT_EQ(folder.find('/'), std::string::npos) << name;
        EXPECT_EQ(folder.find('\0'), std::string::npos) << name;
        EXPECT_LE(folder.size(), 200u) << name;
        // Encoding a name and encoding its foldName give the same folder.
        EXPECT_EQ(folder, store::encodeKeyName(store::foldName(name)));
    }
}

// What a crash can leave behind (a temporary file or a half-built key folder)
// is ignored; a symbolic link planted in the store is never followed.
TEST_F(WinregStore, LeftoversAndPlantedLinksAreIgnored)
{
    HKEY key = create(kTestKey);
    ASSERT_EQ(setString(key, "v", "whole"), ERROR_SUCCESS);
    // Built the same way the store lays keys out: one encoded folder per component under the
    // hive's folder.
    const fs::path folder = store() / "HKEY_LOCAL_MACHINE" / store::encodeKeyName("SOFTWARE") /
                            store::encodeKeyName("Ampertrace Test");
    ASSERT_TRUE(fs::is_directory(folder));
    // Dot-named leftovers: a cut-short temporary file and a half-built key folder.
    std::ofstream(folder / ".tmp.Ab12Cd") << "AMPREG1\nhalf";
    fs::create_directories(folder / ".newkey.Xy34Zw");
    const fs::path outside = sandbox() / "outside";
    fs::create_directories(outside);
    // A link to a folder outside the store, placed where a key named "planted" would live.
    fs::create_directory_symlink(outside, folder / store::encodeKeyName("planted"));

    // None of the leftovers or the link show up as keys, the link can be neither opened nor
    // created through, and the outside folder stays empty.
    EXPECT_TRUE(subKeys(key).empty());
    HKEY planted = nullptr;
    EXPECT_EQ(RegOpenKeyExA(key, "planted", 0, KEY_ALL_ACCESS, &planted), ERROR_FILE_NOT_FOUND);
    EXPECT_NE(RegCreateKeyExA(key, "planted\\deeper", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &planted, nullptr),
              ERROR_SUCCESS);
    EXPECT_TRUE(fs::is_empty(outside));

    // The value written before the leftovers appeared still reads back whole.
    char text[16] = {};
    DWORD size = sizeof text;
    EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, reinterpret_cast<BYTE *>(text), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, "whole");

    // A damaged values file is reported, not read as values.
    std::ofstream(folder / ".values", std::ios::trunc) << "AMPREG1\n\x05";
    EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &size), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(WinregStore, WritesLeaveNoTemporaryFiles)
{
    HKEY key = create(std::string(kTestKey) + "\\A\\B");
    // Twenty writes cycle over v0, v1 and v2 with texts of 0 to 19 characters, rewriting each name
    // several times.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(setString(key, ("v" + std::to_string(i % 3)).c_str(), std::string(i, 'x')),
                  ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(kTestKey) + "\\A\\B").c_str()),
              ERROR_SUCCESS);
    // Afterwards, the only dot-named files left anywhere in the store are .name and .values.
    for (const auto &entry : fs::recursive_directory_iterator(store())) {
        const std::string file = entry.path().filename().string();
        EXPECT_TRUE(file == ".name" || file == ".values" || file[0] != '.') << entry.path();
    }
}

} // namespace
} // namespace ampertrace::testing
