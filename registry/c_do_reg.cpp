#include "registry/c_do_reg.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace ampertrace
{

// The registry names are used unqualified, so the same code builds against the
// system's own declarations on Windows.
using namespace winreg;

namespace
{

// A key handle opened with full access, closed whenever it goes out of scope.
class KeyHandle
{
public:
    KeyHandle() = default;
    KeyHandle(const KeyHandle &) = delete;
    KeyHandle &operator=(const KeyHandle &) = delete;
    ~KeyHandle()
    {
        if (key_ != nullptr)
            RegCloseKey(key_);
    }

    bool open(HKEY parent, const std::string &path)
    {
        return RegOpenKeyExA(parent, path.c_str(), 0, KEY_ALL_ACCESS, &key_) == ERROR_SUCCESS;
    }
    bool create(const std::string &path)
    {
        return RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr,
                               REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key_,
                               nullptr) == ERROR_SUCCESS;
    }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// A text holding NUL would reach the registry cut short and name another key
// or value than the caller's; such names are refused.
bool passable(const std::string &text)
{
    return text.find('\0') == std::string::npos;
}

bool fullPath(const std::string &strSubKeyName, std::string &path)
{
    if (!passable(strSubKeyName))
        return false;
    path = std::string(CDoReg::kBasePath) + strSubKeyName;
    return true;
}

bool openFull(KeyHandle &key, const std::string &strSubKeyName)
{
    std::string path;
    return fullPath(strSubKeyName, path) && key.open(HKEY_LOCAL_MACHINE, path);
}

std::string numberText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The value as text, as a string value stores it.
std::string asText(const RegData &data)
{
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
        std::string operator()(std::int32_t v) const { return std::to_string(v); }
        std::string operator()(std::int64_t v) const { return std::to_string(v); }
        std::string operator()(double v) const { return numberText(v); }
        std::string operator()(const std::string &s) const { return s; }
    };
    return std::visit(Visitor{}, data);
}

// A whole number in range: halves go to the even neighbour, as for every
// conversion of a fraction to a whole number in the program.
bool roundToLong(double value, std::int32_t &out)
{
    if (!std::isfinite(value))
        return false;
    const double rounded = value - std::remainder(value, 1.0);
    if (rounded < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return false;
    out = static_cast<std::int32_t>(rounded);
    return true;
}

// The value as a 32-bit number; false when it is no number or out of range.
bool asLong(const RegData &data, std::int32_t &out)
{
    if (std::holds_alternative<std::monostate>(data)) {
        out = 0;
        return true;
    }
    if (const auto *b = std::get_if<bool>(&data)) {
        out = *b ? -1 : 0;
        return true;
    }
    if (const auto *v = std::get_if<std::int32_t>(&data)) {
        out = *v;
        return true;
    }
    if (const auto *v = std::get_if<std::int64_t>(&data)) {
        if (*v < std::numeric_limits<std::int32_t>::min() ||
            *v > std::numeric_limits<std::int32_t>::max())
            return false;
        out = static_cast<std::int32_t>(*v);
        return true;
    }
    if (const auto *v = std::get_if<double>(&data))
        return roundToLong(*v, out);
    std::string_view text = std::get<std::string>(data);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        return false;
    return roundToLong(value, out);
}

bool setDword(HKEY key, const std::string &strValueName, std::int32_t number)
{
    const auto bits = static_cast<DWORD>(number);
    BYTE bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<BYTE>((bits >> (8 * i)) & 0xFFu); // REG_DWORD is little-endian
    return RegSetValueExA(key, strValueName.c_str(), 0, REG_DWORD, bytes, 4) == ERROR_SUCCESS;
}

} // namespace

bool CDoReg::IsExistKeyLG(const std::string &strSubKeyName)
{
    try {
        KeyHandle key;
        return openFull(key, strSubKeyName);
    } catch (...) {
        return false;
    }
}

bool CDoReg::CreatKeyLG(const std::string &strSubKeyName)
{
    try {
        std::string path;
        KeyHandle key;
        return fullPath(strSubKeyName, path) && key.create(path);
    } catch (...) {
        return false;
    }
}

bool CDoReg::SetStringValueLG(const std::string &strSubKeyName, const std::string &strValueName,
                              const std::string &varValueData)
{
    try {
        KeyHandle key;
        if (!passable(strValueName) || !openFull(key, strSubKeyName))
            return false;
        // The text's bytes and its terminating zero.
        const auto size = static_cast<DWORD>(varValueData.size() + 1);
        return RegSetValueExA(key.get(), strValueName.c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE *>(varValueData.c_str()),
                              size) == ERROR_SUCCESS;
    } catch (...) {
        return false;
    }
}

bool CDoReg::SetLongValueLG(const std::string &strSubKeyName, const std::string &strValueName,
                            std::int32_t varValueData)
{
    try {
        KeyHandle key;
        if (!passable(strValueName) || !openFull(key, strSubKeyName))
            return false;
        return setDword(key.get(), strValueName, varValueData);
    } catch (...) {
        return false;
    }
}

bool CDoReg::SetKeyValueLG(const std::string &strSubKeyName, const std::string &strValueName,
                           std::int32_t lngValueType, const RegData &varValueData)
{
    try {
        KeyHandle key;
        if (!passable(strValueName) || !openFull(key, strSubKeyName))
            return false;
        if (lngValueType == static_cast<std::int32_t>(REG_SZ))
            return SetStringValueLG(strSubKeyName, strValueName, asText(varValueData));
        if (lngValueType == static_cast<std::int32_t>(REG_DWORD)) {
            std::int32_t number = 0;
            return asLong(varValueData, number) && setDword(key.get(), strValueName, number);
        }
        return false;
    } catch (...) {
        return false;
    }
}

RegValue CDoReg::GetKeyValueLG(const std::string &strSubKeyName, const std::string &strValueName)
{
    try {
        KeyHandle key;
        if (!passable(strValueName) || !openFull(key, strSubKeyName))
            return {};
        DWORD type = REG_NONE;
        DWORD size = 0;
        const LONG rc =
            RegQueryValueExA(key.get(), strValueName.c_str(), nullptr, &type, nullptr, &size);
        if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA)
            return {};
        if (type == REG_SZ) {
            if (size == 0)
                return {};
            std::string buffer(size, '\0');
            DWORD got = size;
            if (RegQueryValueExA(key.get(), strValueName.c_str(), nullptr, &type,
                                 reinterpret_cast<BYTE *>(buffer.data()), &got) != ERROR_SUCCESS)
                return {};
            buffer.resize(got);
            // Drop the terminating zero; a string stored without one keeps its last character.
            if (!buffer.empty() && buffer.back() == '\0')
                buffer.pop_back();
            return buffer;
        }
        if (type == REG_DWORD) {
            BYTE bytes[4] = {0, 0, 0, 0};
            DWORD got = sizeof bytes;
            if (RegQueryValueExA(key.get(), strValueName.c_str(), nullptr, &type, bytes, &got) !=
                ERROR_SUCCESS)
                return {};
            DWORD bits = 0;
            for (int i = 0; i < 4; ++i)
                bits |= static_cast<DWORD>(bytes[i]) << (8 * i);
            return static_cast<std::int32_t>(bits);
        }
        return {};
    } catch (...) {
        return {};
    }
}

bool CDoReg::DeleteKeyValueLG(const std::string &strSubKeyName, const std::string &strValueName)
{
    try {
        KeyHandle key;
        if (!passable(strValueName) || !openFull(key, strSubKeyName))
            return false;
        return RegDeleteValueA(key.get(), strValueName.c_str()) == ERROR_SUCCESS;
    } catch (...) {
        return false;
    }
}

std::int16_t CDoReg::SubKeyCount(const std::string &strSubKeyName)
{
    try {
        KeyHandle key;
        if (!openFull(key, strSubKeyName))
            return 0;
        std::int32_t count = 0;
        for (;;) {
            char name[256];
            DWORD length = sizeof name;
            if (RegEnumKeyExA(key.get(), static_cast<DWORD>(count), name, &length, nullptr, nullptr,
                              nullptr, nullptr) != ERROR_SUCCESS)
                break;
            ++count;
            // The count is a 16-bit number: past its range the method fails.
            if (count > std::numeric_limits<std::int16_t>::max())
                return 0;
        }
        return static_cast<std::int16_t>(count);
    } catch (...) {
        return 0;
    }
}

bool CDoReg::DeleteKeyLG(const std::string &strSubKeyName)
{
    try {
        KeyHandle key;
        if (!openFull(key, strSubKeyName))
            return false;
        // A key that still has subkeys is not deleted on its own: remove the whole tree.
        if (RegDeleteKeyA(key.get(), "") != ERROR_SUCCESS)
            DeleteSubKeyTree(key.get(), "");
        return true;
    } catch (...) {
        return false;
    }
}

bool CDoReg::DeleteSubKeyTree(HKEY hKey, const std::string &strSubKeyName)
{
    try {
        KeyHandle key;
        if (!passable(strSubKeyName) || !key.open(hKey, strSubKeyName))
            return false;
        LONG rc = RegDeleteKeyA(key.get(), "");
        if (rc != ERROR_SUCCESS) {
            // Each pass deletes the subkey it found, so the first one is always at index 0.
            for (;;) {
                char name[256];
                DWORD length = sizeof name;
                if (RegEnumKeyExA(key.get(), 0, name, &length, nullptr, nullptr, nullptr,
                                  nullptr) != ERROR_SUCCESS)
                    break;
                if (!DeleteSubKeyTree(key.get(), std::string(name, length)))
                    break;
            }
            rc = RegDeleteKeyA(key.get(), "");
        }
        return rc == ERROR_SUCCESS;
    } catch (...) {
        return false;
    }
}

} // namespace ampertrace
