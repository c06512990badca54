// The 14 bytes of one meter frame, in arrival order.
#pragma once

#include <array>
#include <cstdint>

namespace ampertrace
{

inline constexpr int kFrameSize = 14;

using MeterFrame = std::array<std::uint8_t, kFrameSize>;

} // namespace ampertrace
