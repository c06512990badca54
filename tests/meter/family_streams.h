// Streams of frames for the families' suites: what each family's encoder
// makes of a walk over every unit, decimal point, sign and overload, as the
// virtual meter will send them.
#pragma once

#include "decoder/frame_fields.h"
#include "meter/display_reading.h"
#include "meter/meter_family.h"

#include <cstdint>
#include <random>
#include <vector>

namespace ampertrace::meter::testing
{

inline std::vector<Display> displayWalk()
{
    std::vector<Display> walk;
    int i = 0;
    for (const UnitRow &row : unitRows())
        for (int decimals = 0; decimals <= 4; ++decimals) {
            for (const std::int32_t counts : {0, 7, 123, 1234, 3999, 5999})
                for (const bool negative : {false, true})
                    walk.push_back({.function = row.function,
                                    .unit = row.unit,
                                    .counts = counts,
                                    .decimals = decimals,
                                    .negative = negative});
            walk.push_back({.function = row.function,
                            .unit = row.unit,
                            .decimals = decimals,
                            .overload = true});
        }
    for (Display &d : walk) {
        ++i;
        d.ac = i % 3 == 1;
        d.dc = i % 3 == 2;
        d.autoRange = i % 2 == 0;
        d.hold = i % 5 == 0;
        d.rel = i % 7 == 0;
        d.min = i % 11 == 0;
        d.max = i % 13 == 0;
        d.lowBattery = i % 17 == 0;
    }
    return walk;
}

// The frames `family` sends for the walk's displays it can show.
inline std::vector<MeterFrame> framesOf(const Family &family)
{
    std::vector<MeterFrame> frames;
    for (const Display &display : displayWalk())
        if (const std::optional<MeterFrame> frame = family.unit.encode(display))
            frames.push_back(*frame);
    return frames;
}

// Our own meter's frames as it sends them: the walk, and frames of any codes,
// digits and flags.
inline std::vector<MeterFrame> ownMeterFrames()
{
    std::vector<MeterFrame> frames = framesOf(defaultFamily());
    std::mt19937 random(35);
    std::uniform_int_distribution<int> nibble(0, 15), digit(0, 9), coin(0, 1);
    for (int n = 0; n < 2000; ++n) {
        FrameFields f;
        f.rangeCode = nibble(random);
        f.functionCode = nibble(random);
        for (int &d : f.digits)
            d = digit(random);
        f.overloadFlag = coin(random) && coin(random);
        f.negativeFlag = coin(random);
        f.dutyFlag = coin(random);
        f.relFlag = coin(random);
        f.minFlag = coin(random);
        f.maxFlag = coin(random);
        f.frequencyFlag = coin(random);
        f.autoFlag = coin(random);
        f.acFlag = coin(random);
        f.dcFlag = coin(random);
        f.holdFlag = coin(random);
        frames.push_back(encodeFrame(f));
    }
    return frames;
}

inline std::vector<std::uint8_t> streamOf(const std::vector<MeterFrame> &frames)
{
    std::vector<std::uint8_t> bytes;
    for (const MeterFrame &frame : frames)
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    return bytes;
}

// The families whose frames carry their own marks.
inline std::vector<const Family *> contentFamilies()
{
    std::vector<const Family *> found;
    for (const Family &family : families())
        if (family.unit.framing() == Framing::Content)
            found.push_back(&family);
    return found;
}

} // namespace ampertrace::meter::testing
