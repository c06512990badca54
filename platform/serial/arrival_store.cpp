#include "platform/serial/arrival_store.h"

namespace ampertrace
{

void ArrivalStore::add(std::chrono::steady_clock::time_point at, const char *data, std::size_t size)
{
    if (size == 0)
        return;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(data);
    const std::lock_guard lock(m_mutex);
    m_waiting.push_back({at, {bytes, bytes + size}});
    m_bytes += size;
    ++m_chunksAdded;
}

Arrivals ArrivalStore::take()
{
    Arrivals taken;
    const std::lock_guard lock(m_mutex);
    taken.swap(m_waiting);
    m_bytes = 0;
    return taken;
}

void ArrivalStore::clear()
{
    const std::lock_guard lock(m_mutex);
    m_waiting.clear();
    m_bytes = 0;
}

std::size_t ArrivalStore::byteCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_bytes;
}

std::size_t ArrivalStore::chunksAdded() const
{
    const std::lock_guard lock(m_mutex);
    return m_chunksAdded;
}

} // namespace ampertrace
