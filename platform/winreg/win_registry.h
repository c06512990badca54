// The registry calls the program uses, with their documented return codes,
// handles and value types. On Windows they are the operating system's own
// registry functions; elsewhere they run on our own layer: a read-only view of
// the kernel's serial devices under HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM
// and a persistent store (one folder per key) for every other key.
//
// The layer is process-wide like the registry it stands for. Call configure()
// once at start-up (tests point both roots at temporary folders); without it
// the store lives in defaultStoreRoot() and the device view reads "/sys".
// All calls are safe to make from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace ampertrace::winreg
{

// Where the layer keeps its keys and where it reads the kernel's device list.
struct Config {
    std::filesystem::path storeRoot;          // folder of the persistent store
    std::filesystem::path sysfsRoot = "/sys"; // root of the kernel's device tree
};

// $XDG_DATA_HOME/ampertrace/registry, or ~/.local/share/ampertrace/registry.
std::filesystem::path defaultStoreRoot();
// {defaultStoreRoot(), "/sys"}.
Config defaultConfig();

#ifdef _WIN32

// The real registry: nothing to configure.
inline void configure(const Config &) {}
inline Config currentConfig()
{
    return {};
}

using ::BYTE;
using ::DWORD;
using ::FILETIME;
using ::HKEY;
using ::LONG;
using ::REGSAM;
using ::SECURITY_ATTRIBUTES;

using ::RegCloseKey;
using ::RegCreateKeyExA;
using ::RegDeleteKeyA;
using ::RegDeleteValueA;
using ::RegEnumKeyExA;
using ::RegEnumValueA;
using ::RegOpenKeyExA;
using ::RegQueryValueExA;
using ::RegSetValueExA;

#else

// Sets the store root and the device tree root for every later call. Handles
// opened before keep working on the key they were opened on.
void configure(const Config &config);
Config currentConfig();
// Handles opened and not closed yet (predefined keys not counted): shows leaks.
std::size_t openKeyCount();

using LONG = std::int32_t;
using DWORD = std::uint32_t;
using BYTE = std::uint8_t;
using REGSAM = DWORD;

struct HKEY__;
using HKEY = HKEY__ *;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    void *lpSecurityDescriptor;
    int bInheritHandle;
};

// Predefined root keys; always open, closing them does nothing.
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000u});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001u});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002u});
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(std::uintptr_t{0x80000003u});

// Return codes.
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_OUTOFMEMORY = 14;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_DISK_FULL = 112;
constexpr LONG ERROR_CALL_NOT_IMPLEMENTED = 120;
constexpr LONG ERROR_BAD_PATHNAME = 161;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_REGISTRY_CORRUPT = 1015;
constexpr LONG ERROR_REGISTRY_IO_FAILED = 1016;
constexpr LONG ERROR_KEY_DELETED = 1018;

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Access rights.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM DELETE = 0x00010000;
constexpr REGSAM READ_CONTROL = 0x00020000;
constexpr REGSAM WRITE_DAC = 0x00040000;
constexpr REGSAM WRITE_OWNER = 0x00080000;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Creation options and dispositions.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Key paths are backslash-separated key names, compared without regard to
// (ASCII) letter case; a null or empty subkey names hKey itself. Value names
// are arbitrary texts; a null or empty value name is the key's default value.
// Texts are bytes in the platform's 8-bit encoding (UTF-8 here).

// Opens hKey\lpSubKey with the access samDesired (ERROR_FILE_NOT_FOUND when missing).
LONG RegOpenKeyExA(HKEY hKey, const char *lpSubKey, DWORD ulOptions, REGSAM samDesired,
                   HKEY *phkResult);

// Opens hKey\lpSubKey, creating it and any missing key on the way.
// lpdwDisposition (optional) receives REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
// Only REG_OPTION_NON_VOLATILE keys are supported here; class and security are ignored.
LONG RegCreateKeyExA(HKEY hKey, const char *lpSubKey, DWORD Reserved, char *lpClass,
                     DWORD dwOptions, REGSAM samDesired,
                     const SECURITY_ATTRIBUTES *lpSecurityAttributes, HKEY *phkResult,
                     DWORD *lpdwDisposition);

LONG RegCloseKey(HKEY hKey);

// Reads a value. With lpData null, reports its type and size (bytes, a string's
// terminating zero included) in *lpType and *lpcbData. With a buffer of
// *lpcbData bytes that is too small, returns ERROR_MORE_DATA and the size needed.
LONG RegQueryValueExA(HKEY hKey, const char *lpValueName, DWORD *lpReserved, DWORD *lpType,
                      BYTE *lpData, DWORD *lpcbData);

// Writes cbData bytes of lpData as a value of type dwType (a string's size
// includes its terminating zero), atomically: the old value or the new one,
// never a mixture.
LONG RegSetValueExA(HKEY hKey, const char *lpValueName, DWORD Reserved, DWORD dwType,
                    const BYTE *lpData, DWORD cbData);

// Deletes hKey\lpSubKey (an empty lpSubKey deletes hKey's key itself).
// A key that still has subkeys is not deleted: ERROR_ACCESS_DENIED.
LONG RegDeleteKeyA(HKEY hKey, const char *lpSubKey);

LONG RegDeleteValueA(HKEY hKey, const char *lpValueName);

// Name of the subkey number dwIndex (0, 1, ... in case-insensitive name order).
// *lpcchName: buffer size in characters on entry, name length without the zero
// on return. ERROR_MORE_DATA when the buffer is too small, ERROR_NO_MORE_ITEMS
// past the last subkey. lpClass, lpcchClass and lpftLastWriteTime are optional.
LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, char *lpName, DWORD *lpcchName, DWORD *lpReserved,
                   char *lpClass, DWORD *lpcchClass, FILETIME *lpftLastWriteTime);

// Name (and optionally type and data) of the value number dwIndex, in the order
// the values were first written. Sizes behave as in RegEnumKeyExA and RegQueryValueExA.
LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, char *lpValueName, DWORD *lpcchValueName,
                   DWORD *lpReserved, DWORD *lpType, BYTE *lpData, DWORD *lpcbData);

#endif

} // namespace ampertrace::winreg
