// The units the table of families (meter/families.cpp) names, one a family.
#pragma once

#include "meter/meter_family.h"

namespace ampertrace::meter
{

// Our own meter: today's decoder and the link's alignment by pauses.
const Unit &defaultUnit();
// The FS9721 chip family: LCD segments in the low nibbles, the byte's index in the high.
const Unit &lcdSegmentsUnit();
// The FS9922 chip family: sign, four ASCII digits, point, status bytes, bar, CR LF.
const Unit &asciiSignUnit();
// Meters that answer a request byte with a line of 14 characters of text.
const Unit &asciiPolledUnit();

} // namespace ampertrace::meter
