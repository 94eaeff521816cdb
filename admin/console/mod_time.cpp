// Local time to UTC text.
#include "admin/console/mod_time.h"

#include <cstdio>
#include <ctime>

#include "platform/timezone.h"

namespace zv::console {

std::string toUTCString(const LocalDateTime& local) { return toUTCString(local, zv::tz::currentBiasMinutes()); }

std::string toUTCString(const LocalDateTime& local, int biasMinutes) {
  std::tm fields{};
  fields.tm_year = local.year - 1900;
  fields.tm_mon = local.month - 1;
  fields.tm_mday = local.day;
  fields.tm_hour = local.hour;
  fields.tm_min = local.minute;
  fields.tm_sec = local.second;
  // The fields taken as they stand, then moved by the bias.
  time_t utc = timegm(&fields) + static_cast<time_t>(biasMinutes) * 60;
  std::tm out{};
  gmtime_r(&utc, &out);
  char text[40];
  if (out.tm_hour == 0 && out.tm_min == 0 && out.tm_sec == 0) {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", out.tm_year + 1900, out.tm_mon + 1, out.tm_mday);
  } else {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", out.tm_year + 1900, out.tm_mon + 1,
                  out.tm_mday, out.tm_hour, out.tm_min, out.tm_sec);
  }
  return text;
}

}  // namespace zv::console
