// modTime.ToUTCString: a local date and time as UTC text for the queue files
// the console writes, converted with the time-zone bias in force now (not
// the one of the date given). The text is the console's date form,
// "YYYY-MM-DD HH:MM:SS", without the time when it is exactly midnight.
#pragma once

#include <string>

namespace zv::console {

struct LocalDateTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

std::string toUTCString(const LocalDateTime& local);
// With a given bias: minutes to add to local time to get UTC (east of
// Greenwich negative).
std::string toUTCString(const LocalDateTime& local, int biasMinutes);

}  // namespace zv::console
