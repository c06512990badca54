// The persistent key store behind the registry layer: one folder per key,
// named from the key's case-folded name in an encoding that can only ever name
// a single folder inside its parent; the original spelling in the folder's
// ".name" file; all values of a key in its ".values" file, replaced atomically.
#pragma once

#include "platform/winreg/win_registry.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ampertrace::winreg::store
{

constexpr std::size_t kMaxKeyNameLength = 255;     // bytes of one key name
constexpr std::size_t kMaxValueNameLength = 16383; // bytes of one value name

// ASCII letters to lower case, other bytes unchanged: how names are compared.
std::string foldName(std::string_view name);
bool sameName(std::string_view a, std::string_view b);

// Folder name of a key name: a-z, 0-9, '-' and '_' of the folded name kept,
// every other byte as %XX; a long result is cut and ends in "~" and a hash.
// Never empty, never starts with '.', never holds '/' or NUL, at most 200 bytes.
std::string encodeKeyName(std::string_view name);

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// The ".values" file format; parseValues returns false on a damaged file.
std::string serializeValues(const std::vector<Value> &values);
bool parseValues(std::string_view bytes, std::vector<Value> &values);

struct FolderId {
    std::uintmax_t device = 0;
    std::uintmax_t inode = 0;
};

struct ChildKey {
    std::string name; // original spelling
    std::filesystem::path folder;
};

// Return codes as the registry calls give them.
LONG codeFromErrno(int error);

// The folder's identity, so a handle notices that its key was deleted.
LONG folderId(const std::filesystem::path &folder, FolderId &id);

// The subkey `name` of the key in `parent` (ERROR_FILE_NOT_FOUND when missing).
LONG findChild(const std::filesystem::path &parent, std::string_view name,
               std::filesystem::path &child);
// Finds or creates it; `created` says which. The new folder appears complete or not at all.
LONG createChild(const std::filesystem::path &parent, std::string_view name,
                 std::filesystem::path &child, bool &created);
// Subkeys in case-insensitive name order; a missing folder has none.
LONG listChildren(const std::filesystem::path &parent, std::vector<ChildKey> &children);
// Removes a key without subkeys (ERROR_ACCESS_DENIED when it has some).
LONG removeKey(const std::filesystem::path &folder);

// A missing ".values" file means no values.
LONG readValues(const std::filesystem::path &folder, std::vector<Value> &values);
// Replaces ".values": temporary file, flushed to disk, renamed over the old one.
LONG writeValues(const std::filesystem::path &folder, const std::vector<Value> &values);

} // namespace ampertrace::winreg::store
