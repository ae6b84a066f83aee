// Conversion of a local calendar time to the seconds count that versions and build numbers are
// made of. Internal.
#pragma once

#include <cstdint>

namespace vz {

// mktime of the local time year-month-day hour:minute:second (month 1 to 12; out-of-range parts
// are normalised as mktime does), taken as standard time (daylight-saving flag 0); the low 32
// bits of the result, or 0xFFFFFFFF when mktime fails.
uint32_t LocalTimeToSeconds(int year, int month, int day, int hour, int minute, int second);

}  // namespace vz
