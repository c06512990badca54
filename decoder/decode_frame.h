#pragma once

#include "decoder/meter_frame.h"
#include "decoder/reading.h"

namespace ampertrace
{

// Decodes any 14 bytes into a Reading; never fails.
Reading decodeFrame(const MeterFrame &frame);

} // namespace ampertrace
