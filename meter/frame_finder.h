// Finds the frames of a family that carries its own marks (Framing::Content)
// in the bytes from the port, whatever the chunks they come in: the last 14
// bytes are a frame when they have the family's marks. Junk is skipped, a
// frame that lost or gained a byte never has the marks whole and is never
// yielded, and the next whole frame is found again.
#pragma once

#include "decoder/meter_frame.h"
#include "meter/meter_family.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ampertrace::meter
{

class FrameFinder
{
public:
    // `unit` outlives the finder.
    explicit FrameFinder(const Unit &unit) : m_unit(unit) {}

    // Takes the next bytes and appends each frame that ends in them.
    void feed(std::span<const std::uint8_t> bytes, std::vector<MeterFrame> &frames);
    // Forgets the bytes taken so far: the port was opened again, or the line
    // paused. A frame never straddles a pause, so a reset there keeps the
    // head of a frame whose end was lost from joining the tail of the next.
    void reset() { m_count = 0; }

private:
    const Unit &m_unit;
    // The last bytes, each written twice (at i and i + 14), so that the 14
    // newest always lie in one piece from m_next on.
    std::array<std::uint8_t, 2 * kFrameSize> m_ring{};
    std::size_t m_next = 0;  // where the next byte goes, 0 to 13
    std::size_t m_count = 0; // bytes taken since the last frame, up to 14
};

} // namespace ampertrace::meter
