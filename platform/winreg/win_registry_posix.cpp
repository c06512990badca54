// The registry calls on our own layer: key handles over the persistent store
// and over the read-only serial-port map built from the kernel's device tree.
#include "platform/winreg/registry_store.h"
#include "platform/winreg/serialcomm_view.h"
#include "platform/winreg/win_registry.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;

namespace ampertrace::winreg
{

namespace
{

// Folder names of the four predefined hives under the store root, indexed by handle value minus
// 0x80000000 (see predefinedHive).
constexpr std::array<std::string_view, 4> kHiveFolders = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                                          "HKEY_LOCAL_MACHINE", "HKEY_USERS"};
// Index of HKEY_LOCAL_MACHINE in kHiveFolders; only this hive carries the HARDWARE branch.
constexpr int kLocalMachine = 2;

// Generic access bits, which mapAccess expands into key rights.
constexpr REGSAM kGenericRead = 0x80000000u;
constexpr REGSAM kGenericWrite = 0x40000000u;
constexpr REGSAM kGenericExecute = 0x20000000u;
constexpr REGSAM kGenericAll = 0x10000000u;
constexpr REGSAM kMaximumAllowed = 0x02000000u;
// If a handle's mapped access includes any of these rights, opening a read-only node fails with
// ERROR_ACCESS_DENIED.
constexpr REGSAM kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;

// Where a key lives: in the store, or in the fixed branch that leads to the
// serial-port map (HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM).
enum class Node { Store, Hardware, DeviceMap, SerialComm };

// What a handle stands for. hive and hiveRoot mark a predefined root, and folder is the store
// folder for Store nodes. When hasId is set, id is the folder's identity recorded at open time, so
// later calls can tell whether the key is gone. access holds the mapped rights.
struct KeyRef {
    int hive = kLocalMachine;
    Node node = Node::Store;
    bool hiveRoot = false;
    fs::path folder; // Store: the key's folder
    bool hasId = false;
    store::FolderId id;
    REGSAM access = 0;
};

// Process-wide layer state guarded by mutex: the configuration, filled lazily with defaultConfig,
// and the table from handle numbers to KeyRef.
struct State {
    std::mutex mutex;
    std::optional<Config> config;
    std::unordered_map<std::uintptr_t, KeyRef> handles;
    // Handle numbers start at 0x100 and grow by 4 per open (see addHandle), so each open handle
    // gets its own number.
    std::uintptr_t nextHandle = 0x100;

    // Callers must hold mutex. Without configure(), the first call fixes the defaults for every
    // later call.
    const Config &current()
    {
        if (!config)
            config = defaultConfig();
        return *config;
    }
};

State &state()
{
    // A function-local static is built on first use, so the layer depends on no global
    // initialisation order.
    static State instance;
    return instance;
}

// Runs one registry call under the layer's lock; nothing thrown leaves it.
template <typename F> LONG guarded(F &&call)
{
    // The lock is taken inside the try, so every call runs serialised. bad_alloc maps to
    // ERROR_OUTOFMEMORY and any other exception to ERROR_REGISTRY_IO_FAILED.
    try {
        std::lock_guard lock(state().mutex);
        return call(state());
    } catch (const std::bad_alloc &) {
        return ERROR_OUTOFMEMORY;
    } catch (...) {
        return ERROR_REGISTRY_IO_FAILED;
    }
}

REGSAM mapAccess(REGSAM sam, bool readOnly)
{
    // Keep the low 24 bits (specific and standard rights), then add the rights each generic bit
    // stands for. Example: GENERIC_READ|KEY_SET_VALUE gives KEY_READ|KEY_SET_VALUE = 0x0002001B.
    REGSAM rights = sam & 0x00FFFFFFu & ~kMaximumAllowed;
    if (sam & kGenericRead)
        rights |= KEY_READ;
    if (sam & kGenericWrite)
        rights |= KEY_WRITE;
    if (sam & kGenericExecute)
        rights |= KEY_EXECUTE;
    if (sam & kGenericAll)
        rights |= KEY_ALL_ACCESS;
    // MAXIMUM_ALLOWED grants what the node permits: read rights on the read-only branch, full
    // access in the store.
    if (sam & kMaximumAllowed)
        rights |= readOnly ? KEY_READ : KEY_ALL_ACCESS;
    // The WOW64 view bits select nothing here and are dropped, so they do not count as rights.
    return rights & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
}

bool readOnlyNode(Node node)
{
    // Only the store is writable; the HARDWARE branch down to SERIALCOMM is synthesised.
    return node != Node::Store;
}

std::optional<int> predefinedHive(HKEY key)
{
    const auto raw = reinterpret_cast<std::uintptr_t>(key);
    // The four predefined hives occupy 0x80000000 to 0x80000003; any other value is looked up in
    // the handle table.
    if (raw >= 0x80000000u && raw <= 0x80000003u)
        return static_cast<int>(raw - 0x80000000u);
    return std::nullopt;
}

LONG resolveHandle(State &s, HKEY key, KeyRef &ref)
{
    // Predefined hives have no table entry. Each call builds a fresh KeyRef with full access,
    // pointing at the hive folder under the current store root. That folder may not exist yet;
    // ensureFolder creates it when needed.
    if (const auto hive = predefinedHive(key)) {
        ref = KeyRef{};
        ref.hive = *hive;
        ref.hiveRoot = true;
        ref.folder = s.current().storeRoot / kHiveFolders[static_cast<std::size_t>(*hive)];
        ref.access = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    const auto it = s.handles.find(reinterpret_cast<std::uintptr_t>(key));
    if (it == s.handles.end())
        return ERROR_INVALID_HANDLE;
    ref = it->second;
    // If the folder is gone or now has a different device/inode than at open time, the key counts
    // as deleted.
    if (ref.hasId) {
        store::FolderId now;
        if (store::folderId(ref.folder, now) != ERROR_SUCCESS || now.device != ref.id.device ||
            now.inode != ref.id.inode)
            return ERROR_KEY_DELETED;
    }
    return ERROR_SUCCESS;
}

std::vector<std::string_view> splitPath(const char *subKey)
{
    std::vector<std::string_view> parts;
    if (subKey == nullptr)
        return parts;
    std::string_view path(subKey);
    // Empty parts are skipped, so leading, trailing or doubled backslashes are ignored, and a path
    // of separators only names the base key itself.
    while (!path.empty()) {
        const std::size_t cut = path.find('\\');
        const std::string_view part = path.substr(0, cut);
        if (!part.empty())
            parts.push_back(part);
        if (cut == std::string_view::npos)
            break;
        path.remove_prefix(cut + 1);
    }
    return parts;
}

LONG ensureFolder(const KeyRef &ref)
{
    // Only a hive root's folder may be missing, because hive folders are created on first write.
    // Other store keys were reached through an existing folder.
    if (!ref.hiveRoot)
        return ERROR_SUCCESS;
    std::error_code ec;
    fs::create_directories(ref.folder, ec);
    return ec ? store::codeFromErrno(ec.value()) : ERROR_SUCCESS;
}

// Follows subKey from base, creating missing store keys when `create` is set.
LONG walk(const KeyRef &base, const char *subKey, bool create, KeyRef &out, bool &created)
{
    created = false;
    KeyRef cur = base;
    for (const std::string_view part : splitPath(subKey)) {
        // An over-long name fails before anything is read or created.
        if (part.size() > store::kMaxKeyNameLength)
            return ERROR_INVALID_PARAMETER;
        // Creating a path inside the synthesised branch that names anything else is refused with
        // ACCESS_DENIED instead of FILE_NOT_FOUND.
        const LONG missing = create ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
        switch (cur.node) {
        case Node::Store:
            // HARDWARE directly below HKEY_LOCAL_MACHINE always leads into the read-only branch
            // and hides any store folder of that name.
            if (cur.hiveRoot && cur.hive == kLocalMachine && store::sameName(part, "HARDWARE")) {
                cur.node = Node::Hardware;
                cur.hiveRoot = false;
                cur.folder.clear();
                continue;
            }
            break;
        case Node::Hardware:
            if (!store::sameName(part, "DEVICEMAP"))
                return missing;
            cur.node = Node::DeviceMap;
            continue;
        case Node::DeviceMap:
            if (!store::sameName(part, "SERIALCOMM"))
                return missing;
            cur.node = Node::SerialComm;
            continue;
        // SERIALCOMM has values only, no subkeys.
        case Node::SerialComm:
            return missing;
        }
        fs::path child;
        LONG rc = ERROR_SUCCESS;
        // When creating, the hive folder is made first and then the child. made tells whether this
        // step created the child, so created ends up reporting the last part.
        if (create) {
            rc = ensureFolder(cur);
            bool made = false;
            if (rc == ERROR_SUCCESS)
                rc = store::createChild(cur.folder, part, child, made);
            created = made;
        } else {
            rc = store::findChild(cur.folder, part, child);
        }
        if (rc != ERROR_SUCCESS)
            return rc;
        cur.folder = child;
        cur.hiveRoot = false;
    }
    // Record the identity of a Store key below a hive root so later calls through the handle can
    // detect its deletion. A folder that vanished since the walk reports ERROR_KEY_DELETED.
    cur.hasId = false;
    if (cur.node == Node::Store && !cur.hiveRoot) {
        const LONG rc = store::folderId(cur.folder, cur.id);
        if (rc != ERROR_SUCCESS)
            return rc == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : rc;
        cur.hasId = true;
    }
    out = cur;
    return ERROR_SUCCESS;
}

HKEY addHandle(State &s, const KeyRef &ref)
{
    const std::uintptr_t id = s.nextHandle;
    s.nextHandle += 4;
    s.handles.emplace(id, ref);
    return reinterpret_cast<HKEY>(id);
}

LONG openKey(HKEY hKey, const char *subKey, REGSAM sam, bool create, HKEY *result,
             DWORD *disposition)
{
    // *result is cleared before every failure path, so a failed call leaves no stale handle.
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    // Create requires a subkey string; an empty string is accepted and opens hKey itself.
    if (create && subKey == nullptr)
        return ERROR_INVALID_PARAMETER;
    return guarded([&](State &s) {
        KeyRef base;
        LONG rc = resolveHandle(s, hKey, base);
        if (rc != ERROR_SUCCESS)
            return rc;
        KeyRef ref;
        bool created = false;
        rc = walk(base, subKey, create, ref, created);
        if (rc != ERROR_SUCCESS)
            return rc;
        // Rights are mapped for the node actually reached. MAXIMUM_ALLOWED on SERIALCOMM yields
        // KEY_READ and the open succeeds, while KEY_WRITE there is refused because it includes
        // KEY_SET_VALUE.
        ref.access = mapAccess(sam, readOnlyNode(ref.node));
        if (readOnlyNode(ref.node) && (ref.access & kWriteRights) != 0)
            return ERROR_ACCESS_DENIED;
        *result = addHandle(s, ref);
        if (disposition != nullptr)
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    });
}

// Synthesised nodes have fixed children. For the HKEY_LOCAL_MACHINE root, any store child spelled
// like HARDWARE is replaced by the synthesised one. The list is then re-sorted by folded name, so
// HARDWARE lands at its case-insensitive position.
std::vector<std::string> subKeyNames(const KeyRef &ref, LONG &rc)
{
    rc = ERROR_SUCCESS;
    std::vector<std::string> names;
    switch (ref.node) {
    case Node::Hardware:
        return {"DEVICEMAP"};
    case Node::DeviceMap:
        return {"SERIALCOMM"};
    case Node::SerialComm:
        return {};
    case Node::Store:
        break;
    }
    std::vector<store::ChildKey> children;
    rc = store::listChildren(ref.folder, children);
    if (rc != ERROR_SUCCESS)
        return {};
    for (auto &child : children)
        names.push_back(std::move(child.name));
    if (ref.hiveRoot && ref.hive == kLocalMachine) {
        std::erase_if(names, [](const std::string &n) { return store::sameName(n, "HARDWARE"); });
        names.emplace_back("HARDWARE");
        std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
            return store::foldName(a) < store::foldName(b);
        });
    }
    return names;
}

// SERIALCOMM values are rebuilt from sysfs on every call, so they follow devices being added or
// removed. Each is REG_SZ holding the device path plus a zero, e.g. /dev/ttyUSB0 gives 13 bytes.
LONG keyValues(State &s, const KeyRef &ref, std::vector<store::Value> &values)
{
    values.clear();
    switch (ref.node) {
    case Node::Store:
        return store::readValues(ref.folder, values);
    case Node::SerialComm:
        for (const SerialCommEntry &entry : scanSerialComm(s.current().sysfsRoot)) {
            store::Value v;
            v.name = entry.valueName;
            v.type = REG_SZ;
            v.data.assign(entry.devicePath.begin(), entry.devicePath.end());
            v.data.push_back(0);
            values.push_back(std::move(v));
        }
        return ERROR_SUCCESS;
    // HARDWARE and DEVICEMAP have no values.
    case Node::Hardware:
    case Node::DeviceMap:
        return ERROR_SUCCESS;
    }
    return ERROR_SUCCESS;
}

LONG handleWithAccess(State &s, HKEY hKey, REGSAM needed, KeyRef &ref)
{
    const LONG rc = resolveHandle(s, hKey, ref);
    if (rc != ERROR_SUCCESS)
        return rc;
    // Every needed bit must be present. For example, KEY_READ (0x20019) includes KEY_QUERY_VALUE
    // (1) and KEY_ENUMERATE_SUB_KEYS (8).
    if ((ref.access & needed) != needed)
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// Type and data of a value into the caller's variables, as a query reports them.
LONG deliverData(const store::Value &v, DWORD *lpType, BYTE *lpData, DWORD *lpcbData)
{
    if (lpData != nullptr && lpcbData == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (lpType != nullptr)
        *lpType = v.type;
    if (lpcbData == nullptr)
        return ERROR_SUCCESS;
    const auto size = static_cast<DWORD>(v.data.size());
    // A null buffer asks for the size only. A buffer that is too small gets nothing copied and
    // learns the size it needs: a 13-byte value with *lpcbData 8 gives ERROR_MORE_DATA and sets
    // 13.
    if (lpData == nullptr) {
        *lpcbData = size;
        return ERROR_SUCCESS;
    }
    if (*lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    if (size > 0)
        std::memcpy(lpData, v.data.data(), size);
    *lpcbData = size;
    return ERROR_SUCCESS;
}

// A name into a caller's buffer of *count characters (the terminating zero included).
LONG deliverName(const std::string &name, char *buffer, DWORD *count)
{
    if (buffer == nullptr || count == nullptr)
        return ERROR_INVALID_PARAMETER;
    // The buffer must hold the zero too, so a 7-character name needs *count of at least 8. On
    // ERROR_MORE_DATA, *count is left unchanged.
    if (name.size() + 1 > *count)
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = '\0';
    *count = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

FILETIME lastWriteTime(const fs::path &folder)
{
    // An empty path (synthesised keys), a missing folder or a time before 1970 gives a zero
    // FILETIME.
    FILETIME ft{0, 0};
    struct stat st;
    if (!folder.empty() && ::stat(folder.c_str(), &st) == 0 && st.st_mtim.tv_sec >= 0) {
        // 100 ns intervals since 1601-01-01.
        const std::uint64_t ticks =
            (static_cast<std::uint64_t>(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
            static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 100u;
        ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
        ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    }
    return ft;
}

std::string valueName(const char *name)
{
    // A null value name becomes the empty name, which is the default value.
    return name == nullptr ? std::string() : std::string(name);
}

} // namespace

void configure(const Config &config)
{
    std::lock_guard lock(state().mutex);
    Config c = config;
    std::error_code ec;
    // Empty roots fall back to the defaults, so configure({}) behaves like defaultConfig().
    if (c.storeRoot.empty())
        c.storeRoot = defaultStoreRoot();
    if (c.sysfsRoot.empty())
        c.sysfsRoot = "/sys";
    // Absolute, so a later change of the working folder moves nothing.
    c.storeRoot = fs::absolute(c.storeRoot, ec);
    // If absolute() fails, the path as passed in is kept.
    if (ec)
        c.storeRoot = config.storeRoot;
    c.sysfsRoot = fs::absolute(c.sysfsRoot, ec);
    if (ec)
        c.sysfsRoot = config.sysfsRoot;
    // Open handles keep their absolute folder; only predefined hives and the SERIALCOMM view read
    // the new roots.
    state().config = c;
}

Config currentConfig()
{
    std::lock_guard lock(state().mutex);
    return state().current();
}

std::size_t openKeyCount()
{
    std::lock_guard lock(state().mutex);
    // Predefined hives never enter the table, so only opened handles are counted.
    return state().handles.size();
}

LONG RegOpenKeyExA(HKEY hKey, const char *lpSubKey, DWORD, REGSAM samDesired, HKEY *phkResult)
{
    return openKey(hKey, lpSubKey, samDesired, false, phkResult, nullptr);
}

LONG RegCreateKeyExA(HKEY hKey, const char *lpSubKey, DWORD, char *, DWORD dwOptions,
                     REGSAM samDesired, const SECURITY_ATTRIBUTES *, HKEY *phkResult,
                     DWORD *lpdwDisposition)
{
    // Volatile keys are not supported; the result is cleared so the caller sees no stale handle.
    if (dwOptions != REG_OPTION_NON_VOLATILE) {
        if (phkResult != nullptr)
            *phkResult = nullptr;
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    return openKey(hKey, lpSubKey, samDesired, true, phkResult, lpdwDisposition);
}

LONG RegCloseKey(HKEY hKey)
{
    // Closing a predefined hive touches no state and needs no lock.
    if (predefinedHive(hKey))
        return ERROR_SUCCESS;
    return guarded([&](State &s) {
        // A second close of the same handle finds nothing and returns ERROR_INVALID_HANDLE.
        return s.handles.erase(reinterpret_cast<std::uintptr_t>(hKey)) == 1 ? ERROR_SUCCESS
                                                                            : ERROR_INVALID_HANDLE;
    });
}

LONG RegQueryValueExA(HKEY hKey, const char *lpValueName, DWORD *lpReserved, DWORD *lpType,
                      BYTE *lpData, DWORD *lpcbData)
{
    if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr))
        return ERROR_INVALID_PARAMETER;
    return guarded([&](State &s) {
        KeyRef ref;
        LONG rc = handleWithAccess(s, hKey, KEY_QUERY_VALUE, ref);
        if (rc != ERROR_SUCCESS)
            return rc;
        std::vector<store::Value> values;
        rc = keyValues(s, ref, values);
        if (rc != ERROR_SUCCESS)
            return rc;
        const std::string name = valueName(lpValueName);
        // Names match case-insensitively, and the first match wins.
        for (const store::Value &v : values) {
            if (store::sameName(v.name, name))
                return deliverData(v, lpType, lpData, lpcbData);
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

LONG RegSetValueExA(HKEY hKey, const char *lpValueName, DWORD, DWORD dwType, const BYTE *lpData,
                    DWORD cbData)
{
    // Zero-length data with a null pointer is allowed and stores an empty value.
    if (lpData == nullptr && cbData != 0)
        return ERROR_INVALID_PARAMETER;
    const std::string name = valueName(lpValueName);
    if (name.size() > store::kMaxValueNameLength)
        return ERROR_INVALID_PARAMETER;
    return guarded([&](State &s) {
        KeyRef ref;
        LONG rc = handleWithAccess(s, hKey, KEY_SET_VALUE, ref);
        if (rc != ERROR_SUCCESS)
            return rc;
        if (readOnlyNode(ref.node))
            return ERROR_ACCESS_DENIED;
        // A hive root may get values before its folder exists, so the folder is created first.
        rc = ensureFolder(ref);
        std::vector<store::Value> values;
        if (rc == ERROR_SUCCESS)
            rc = store::readValues(ref.folder, values);
        if (rc != ERROR_SUCCESS)
            return rc;
        auto it = std::find_if(values.begin(), values.end(), [&](const store::Value &v) {
            return store::sameName(v.name, name);
        });
        // A new value is appended, which keeps enumeration in the order of first write.
        if (it == values.end()) {
            values.push_back({name, REG_NONE, {}});
            it = values.end() - 1;
        }
        // An existing value keeps the spelling of its name, as the registry does.
        it->type = dwType;
        it->data.assign(lpData, lpData + cbData);
        return store::writeValues(ref.folder, values);
    });
}

LONG RegDeleteKeyA(HKEY hKey, const char *lpSubKey)
{
    // A null subkey is refused. An empty one targets hKey's own key.
    if (lpSubKey == nullptr)
        return ERROR_INVALID_PARAMETER;
    return guarded([&](State &s) {
        KeyRef base;
        LONG rc = resolveHandle(s, hKey, base);
        if (rc != ERROR_SUCCESS)
            return rc;
        KeyRef target;
        bool created = false;
        rc = walk(base, lpSubKey, false, target, created);
        if (rc != ERROR_SUCCESS)
            return rc;
        // Hive roots and the synthesised branch cannot be deleted. Whether the key still has
        // subkeys is decided by store::removeKey.
        if (target.hiveRoot || readOnlyNode(target.node))
            return ERROR_ACCESS_DENIED;
        return store::removeKey(target.folder);
    });
}

LONG RegDeleteValueA(HKEY hKey, const char *lpValueName)
{
    return guarded([&](State &s) {
        KeyRef ref;
        LONG rc = handleWithAccess(s, hKey, KEY_SET_VALUE, ref);
        if (rc != ERROR_SUCCESS)
            return rc;
        if (readOnlyNode(ref.node))
            return ERROR_ACCESS_DENIED;
        std::vector<store::Value> values;
        rc = store::readValues(ref.folder, values);
        if (rc != ERROR_SUCCESS)
            return rc;
        const std::string name = valueName(lpValueName);
        // Every case-insensitive match is removed before the list is written back.
        const auto erased = std::erase_if(
            values, [&](const store::Value &v) { return store::sameName(v.name, name); });
        if (erased == 0)
            return ERROR_FILE_NOT_FOUND;
        return store::writeValues(ref.folder, values);
    });
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, char *lpName, DWORD *lpcchName, DWORD *lpReserved,
                   char *lpClass, DWORD *lpcchClass, FILETIME *lpftLastWriteTime)
{
    if (lpReserved != nullptr || lpName == nullptr || lpcchName == nullptr)
        return ERROR_INVALID_PARAMETER;
    return guarded([&](State &s) {
        KeyRef ref;
        LONG rc = handleWithAccess(s, hKey, KEY_ENUMERATE_SUB_KEYS, ref);
        if (rc != ERROR_SUCCESS)
            return rc;
        // The name list is rebuilt on each call, so indexes refer to the key's children as they
        // are at that moment.
        const std::vector<std::string> names = subKeyNames(ref, rc);
        if (rc != ERROR_SUCCESS)
            return rc;
        if (dwIndex >= names.size())
            return ERROR_NO_MORE_ITEMS;
        const std::string &name = names[dwIndex];
        rc = deliverName(name, lpName, lpcchName);
        if (rc != ERROR_SUCCESS)
            return rc;
        // No class strings are stored, so the class comes back empty.
        if (lpClass != nullptr && lpcchClass != nullptr) {
            if (*lpcchClass > 0)
                lpClass[0] = '\0';
            *lpcchClass = 0;
        }
        // The write time is the child folder's mtime. Synthesised children, or a child that
        // vanished since listing, get zero.
        if (lpftLastWriteTime != nullptr) {
            fs::path child;
            if (ref.node == Node::Store &&
                store::findChild(ref.folder, name, child) != ERROR_SUCCESS)
                child.clear();
            *lpftLastWriteTime = lastWriteTime(child);
        }
        return ERROR_SUCCESS;
    });
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, char *lpValueName, DWORD *lpcchValueName,
                   DWORD *lpReserved, DWORD *lpType, BYTE *lpData, DWORD *lpcbData)
{
    if (lpReserved != nullptr || lpValueName == nullptr || lpcchValueName == nullptr ||
        (lpData != nullptr && lpcbData == nullptr))
        return ERROR_INVALID_PARAMETER;
    return guarded([&](State &s) {
        KeyRef ref;
        LONG rc = handleWithAccess(s, hKey, KEY_QUERY_VALUE, ref);
        if (rc != ERROR_SUCCESS)
            return rc;
        std::vector<store::Value> values;
        rc = keyValues(s, ref, values);
        if (rc != ERROR_SUCCESS)
            return rc;
        // Indexes follow keyValues order: write order for store keys, driver then number for
        // SERIALCOMM.
        if (dwIndex >= values.size())
            return ERROR_NO_MORE_ITEMS;
        const store::Value &v = values[dwIndex];
        // The name is delivered first, so if its buffer is too small, nothing about the data is
        // reported.
        rc = deliverName(v.name, lpValueName, lpcchValueName);
        if (rc != ERROR_SUCCESS)
            return rc;
        return deliverData(v, lpType, lpData, lpcbData);
    });
}

} // namespace ampertrace::winreg
