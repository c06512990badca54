#pragma once

#include "meter_frame.h"
#include "reading.h"

namespace ampertrace
{

// Decodes any 14 bytes into a Reading; never fails.
Reading decodeFrame(const MeterFrame &frame);

} // namespace ampertrace
