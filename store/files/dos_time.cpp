// MS-DOS date-time stamps.
#include "store/files/dos_time.h"

#include "platform/paths.h"

namespace zv::store {

uint32_t DosDateTimeOf(time_t utcSeconds) {
  struct tm f {};
  if (!gmtime_r(&utcSeconds, &f)) return 0;
  int year = f.tm_year + 1900;
  if (year < 1980 || year > 2107) return 0;
  uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) | (static_cast<uint32_t>(f.tm_mon + 1) << 5) |
                  static_cast<uint32_t>(f.tm_mday);
  uint32_t time = (static_cast<uint32_t>(f.tm_hour) << 11) | (static_cast<uint32_t>(f.tm_min) << 5) |
                  static_cast<uint32_t>(f.tm_sec / 2);
  return (date << 16) | time;
}

uint32_t DosDateTimeOfPath(const char* path) {
  zv::path::DirEntry entry;
  if (!path || !zv::path::stat(path, entry)) return 0;
  return DosDateTimeOf(entry.modified);
}

}  // namespace zv::store
