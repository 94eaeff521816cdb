// The local time zone as a Windows bias: minutes to add to local time to get
// UTC (west of Greenwich positive), with daylight saving in force included.
#pragma once

#include <ctime>

namespace zv::tz {

int currentBiasMinutes();
int biasMinutesAt(time_t when);

}  // namespace zv::tz
