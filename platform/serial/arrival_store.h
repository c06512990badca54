// The bytes the serial reader took from the device and not yet handed on,
// each chunk with the moment it arrived. Shared between the reader's thread,
// which adds, and the user-interface thread, which counts and takes.
#pragma once

#include "platform/serial/serial_control.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace ampertrace
{

class ArrivalStore
{
public:
    void add(std::chrono::steady_clock::time_point at, const char *data, std::size_t size);
    // Everything waiting, oldest first; leaves nothing.
    Arrivals take();
    void clear();
    std::size_t byteCount() const;
    // Chunks added since the store was made (for diagnostics and tests).
    std::size_t chunksAdded() const;

private:
    mutable std::mutex m_mutex;
    Arrivals m_waiting;
    std::size_t m_bytes = 0;
    std::size_t m_chunksAdded = 0;
};

} // namespace ampertrace
