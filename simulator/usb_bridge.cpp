/*
 * Groups bytes by the 1 ms USB frame they finish in; each group becomes one packet, due at that
 * frame's end plus a random delay of up to the jitter, and never earlier than the previous packet.
 */
#include "simulator/usb_bridge.h"

#include <algorithm>

namespace ampertrace
{

UsbBridge::UsbBridge(std::chrono::microseconds jitter, std::uint32_t seed)
    : m_jitter(jitter), m_random(seed)
{
}

std::vector<UsbBridge::Packet> UsbBridge::packets(const std::vector<Clock::time_point> &byteEnds)
{
    std::vector<Packet> out;
    std::uniform_int_distribution<std::int64_t> delay(0, m_jitter.count());
    for (const Clock::time_point end : byteEnds) {
        // The end of the USB frame the byte falls in.
        const auto frame = end.time_since_epoch() / kUsbFrame;
        const Clock::time_point frameEnd{
            std::chrono::duration_cast<Clock::duration>(kUsbFrame * (frame + 1))};
        if (!out.empty() && out.back().count > 0 && m_openFrame == frameEnd) {
            ++out.back().count;
            continue;
        }
        m_openFrame = frameEnd;
        const Clock::time_point at =
            std::max(frameEnd + std::chrono::microseconds(delay(m_random)), m_lastPacket);
        m_lastPacket = at;
        out.push_back({at, 1});
    }
    return out;
}

} // namespace ampertrace
