#include "decoder/frame_fields.h"

#include <initializer_list>

namespace ampertrace
{

namespace
{
std::uint8_t nibble(int v)
{
    return static_cast<std::uint8_t>(v & 0x0F);
}
std::uint8_t bitIf(bool set, std::uint8_t bit)
{
    return set ? bit : std::uint8_t{0};
}
std::uint8_t bits(std::initializer_list<std::uint8_t> parts)
{
    unsigned all = 0;
    for (std::uint8_t part : parts)
        all |= part;
    return static_cast<std::uint8_t>(all);
}
} // namespace

MeterFrame encodeFrame(const FrameFields &f)
{
    using namespace frame_bits;
    MeterFrame frame{};
    frame[kRangeByte] = nibble(f.rangeCode);
    for (int i = 0; i < 5; ++i)
        frame[static_cast<std::size_t>(kFirstDigitByte + i)] =
            nibble(f.digits[static_cast<std::size_t>(i)]);
    frame[kFunctionByte] = nibble(f.functionCode);
    frame[7] = bits({bitIf(f.overloadFlag, kOverload), bitIf(f.negativeFlag, kNegative),
                     bitIf(f.dutyFlag, kDuty)});
    frame[8] = bits({bitIf(f.relFlag, kRel), bitIf(f.minFlag, kMin), bitIf(f.maxFlag, kMax)});
    frame[9] = bits({bitIf(f.pminFlag, kPmin), bitIf(f.pmaxFlag, kPmax)});
    frame[10] = bits({bitIf(f.frequencyFlag, kFrequency), bitIf(f.autoFlag, kAuto),
                      bitIf(f.acFlag, kAc), bitIf(f.dcFlag, kDc)});
    frame[11] = bits({bitIf(f.holdFlag, kHold), bitIf(f.altCurrentFlag, kAltCurrent)});
    return frame;
}

} // namespace ampertrace
