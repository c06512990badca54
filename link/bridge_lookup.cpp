#include "link/bridge_lookup.h"

#include "platform/winreg/win_registry.h"

#include <algorithm>
#include <array>

namespace ampertrace
{

using namespace winreg;

std::optional<std::string> lookUpBridgePortName()
{
    constexpr DWORD kBufferSize = 100;
    std::array<char, kBufferSize> buffer{};
    DWORD size = kBufferSize;

    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS)
        return std::nullopt;

    // The two driver variants register their first port under these names.
    DWORD type = REG_SZ;
    LONG result = RegQueryValueExA(key, "\\Device\\silabser0", nullptr, &type,
                                   reinterpret_cast<BYTE *>(buffer.data()), &size);
    if (result != ERROR_SUCCESS) {
        // A value too long for the buffer leaves the size it needs in `size`:
        // the second query gets the buffer's real size again.
        size = kBufferSize;
        type = REG_SZ;
        result = RegQueryValueExA(key, "\\Device\\slabser0", nullptr, &type,
                                  reinterpret_cast<BYTE *>(buffer.data()), &size);
    }
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        return std::nullopt;

    return registeredPortName(buffer.data(), buffer.size(), size);
}

std::string registeredPortName(const char *buffer, std::size_t capacity, std::size_t size)
{
    const std::size_t length = size > 1 ? std::min(size - 1, capacity) : 0;
    return std::string(buffer, length);
}

} // namespace ampertrace
