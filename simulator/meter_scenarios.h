// What the virtual meter shows, frame after frame.
#pragma once

#include "decoder/frame_fields.h"
#include "decoder/meter_frame.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ampertrace
{

class FrameScenario
{
public:
    virtual ~FrameScenario() = default;
    virtual MeterFrame nextFrame() = 0;
};

// A slowly varying DC voltage on the auto-ranging voltage function: a slow
// swing through zero (so the sign changes) whose size moves between the
// ranges from 220 mV to 2200 V, a little noise, and now and then an overload.
std::unique_ptr<FrameScenario> makeDcScenario(std::uint32_t seed);

// Every function and range of the meter's table in turn, then again.
std::unique_ptr<FrameScenario> makeWalkScenario();

// The given frames in order, then again from the first. Needs at least one frame.
std::unique_ptr<FrameScenario> makeReplayScenario(std::vector<MeterFrame> frames);

// The steps of the walk, one frame's fields each: every row of the function
// and range table, the frequency and duty rows reached through each function
// that can show them, and the two alternate current labels.
std::vector<FrameFields> walkSteps();

} // namespace ampertrace
