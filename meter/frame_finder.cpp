#include "meter/frame_finder.h"

#include <algorithm>

namespace ampertrace::meter
{

namespace
{
constexpr std::size_t kSize = kFrameSize;
} // namespace

void FrameFinder::feed(std::span<const std::uint8_t> bytes, std::vector<MeterFrame> &frames)
{
    for (const std::uint8_t byte : bytes) {
        m_ring[m_next] = byte;
        m_ring[m_next + kSize] = byte;
        m_next = m_next + 1 == kSize ? 0 : m_next + 1;
        if (m_count < kSize)
            ++m_count;
        if (m_count < kSize)
            continue;
        MeterFrame frame;
        std::copy_n(m_ring.begin() + static_cast<std::ptrdiff_t>(m_next), kSize, frame.begin());
        if (m_unit.looksLike(frame)) {
            frames.push_back(frame);
            m_count = 0; // the next frame starts after this one, never inside it
        }
    }
}

} // namespace ampertrace::meter
