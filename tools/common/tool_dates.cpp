// Date and time texts.
#include "tools/common/tool_dates.h"

#include <cstdio>

namespace zv::tools {

namespace {

// Writes a time_t as English date and time texts in local time. Each form breaks the time down
// through localOf, generalDate puts a short date before the text of longTime, and the ...Now forms
// pass in the current time. The names come from these tables, so they do not change with the
// process locale.
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// localtime_r fills the caller's own tm, so threads do not share a static buffer.
tm localOf(time_t when) {
  tm local{};
  localtime_r(&when, &local);
  return local;
}

}  // namespace

std::string longTime(time_t when) {
  tm t = localOf(when);
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  int hour = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
  char out[32];
  std::snprintf(out, sizeof out, "%d:%02d:%02d %s", hour, t.tm_min, t.tm_sec, t.tm_hour < 12 ? "AM" : "PM");
  return out;
}

std::string longDate(time_t when) {
  tm t = localOf(when);
  char out[64];
  std::snprintf(out, sizeof out, "%s, %s %d, %d", kDays[t.tm_wday % 7], kMonths[t.tm_mon % 12], t.tm_mday,
                t.tm_year + 1900);
  return out;
}

std::string generalDate(time_t when) {
  tm t = localOf(when);
  char out[32];
  std::snprintf(out, sizeof out, "%d/%d/%d ", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
  return out + longTime(when);
}

std::string generalDateNow() { return generalDate(time(nullptr)); }
std::string longDateNow() { return longDate(time(nullptr)); }
std::string longTimeNow() { return longTime(time(nullptr)); }

}  // namespace zv::tools
