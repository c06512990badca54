// CDoReg: keys and values below the App Paths branch of HKEY_LOCAL_MACHINE
// (kBasePath). Stateless; every method opens what it needs, closes
// it on every path, and turns every failure into its failure result (false, 0
// or empty) without raising anything to the caller.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/winreg/win_registry.h"

namespace ampertrace
{

// What GetKeyValueLG returns: empty, the text of a REG_SZ value, or the number of a REG_DWORD
// value.
using RegValue = std::variant<std::monostate, std::string, std::int32_t>;

// Any value SetKeyValueLG accepts: a text for REG_SZ, a number for REG_DWORD;
// each is converted to what the type needs (a number to its text, a numeric
// text to its number; a boolean is -1 or 0, as the program's flags are).
using RegData = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string>;

class CDoReg
{
public:
    static constexpr const char *kBasePath =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

    // True when the key exists now (created, or already there and left unchanged).
    bool CreatKeyLG(const std::string &strSubKeyName);
    // Writes a REG_SZ (1) or REG_DWORD (4) value; any other type writes nothing and is false.
    bool SetKeyValueLG(const std::string &strSubKeyName, const std::string &strValueName,
                       std::int32_t lngValueType, const RegData &varValueData);
    // The value's text or number; empty when missing, unreadable or of another type.
    RegValue GetKeyValueLG(const std::string &strSubKeyName, const std::string &strValueName);
    // Deletes the key and everything below it; true whenever the key could be opened.
    bool DeleteKeyLG(const std::string &strSubKeyName);
    bool DeleteKeyValueLG(const std::string &strSubKeyName, const std::string &strValueName);
    // True when the key can be opened with full access.
    bool IsExistKeyLG(const std::string &strSubKeyName);
    // Number of direct subkeys; 0 when the key cannot be opened.
    std::int16_t SubKeyCount(const std::string &strSubKeyName);
    bool SetStringValueLG(const std::string &strSubKeyName, const std::string &strValueName,
                          const std::string &varValueData);
    bool SetLongValueLG(const std::string &strSubKeyName, const std::string &strValueName,
                        std::int32_t varValueData);

private:
    // Deletes `strSubKeyName` below `hKey` with all its subkeys; true when it is gone.
    bool DeleteSubKeyTree(winreg::HKEY hKey, const std::string &strSubKeyName);
};

} // namespace ampertrace
