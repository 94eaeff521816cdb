// Looking files up by path or wildcard pattern, their size and age, and
// deleting a folder with everything in it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/files.h"
#include "platform/no_follow.h"
#include "platform/paths.h"

namespace {

constexpr int64_t kTicksPerMillisecond = 10000;  // 100-nanosecond units
constexpr int64_t kTicksPerSecond = 1000 * kTicksPerMillisecond;
constexpr int64_t kTicksPerDay = 86400 * kTicksPerSecond;
constexpr int64_t kDaysFrom1601To1970 = 134774;

bool hasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// The first entry that the path names (its last component may hold
// wildcards), as a full native path.
bool findFirst(const char* path, std::string& found) {
  if (!path || !*path) return false;
  std::string native = zv::path::toNative(path);
  std::string name = zv::path::fileName(native);
  if (hasWildcard(name)) {
    std::string folder = zv::path::parent(native);
    auto entries = zv::path::list(folder, name);
    if (entries.empty()) return false;
    found = zv::path::join(zv::path::resolve(folder), entries.front().name);
    return true;
  }
  found = zv::path::resolve(native);
  struct stat st;
  return ::stat(found.c_str(), &st) == 0;
}

struct CalendarReading {
  int64_t year, month, day, hour, minute, second, millisecond;
};

// A count of 100-nanosecond units read as a date and time from 00:00 on
// 1 January 1601 (proleptic Gregorian calendar).
CalendarReading readFrom1601(int64_t ticks) {
  int64_t wholeDays = ticks / kTicksPerDay;
  int64_t rest = ticks % kTicksPerDay;
  // Civil date from a day count since 1970-01-01 (H. Hinnant's algorithm).
  int64_t z = wholeDays - kDaysFrom1601To1970 + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t dayOfEra = z - era * 146097;
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t mp = (5 * dayOfYear + 2) / 153;
  CalendarReading r{};
  r.day = dayOfYear - (153 * mp + 2) / 5 + 1;
  r.month = mp < 10 ? mp + 3 : mp - 9;
  r.year = yearOfEra + era * 400 + (r.month <= 2 ? 1 : 0);
  r.hour = rest / (3600 * kTicksPerSecond);
  r.minute = rest / (60 * kTicksPerSecond) % 60;
  r.second = rest / kTicksPerSecond % 60;
  r.millisecond = rest / kTicksPerMillisecond % 1000;
  return r;
}

int64_t ticksOf(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * kTicksPerSecond + t.tv_nsec / 100;
}

bool failWithErrno() {
  zv::path::setLastError(zv::path::win32Error(errno));
  return false;
}

// folder is already resolved. Every folder below it is opened from the one
// above without following a link (platform/no_follow.h): a link inside is
// removed as a link and never entered, even one swapped in meanwhile.
bool deleteTree(const std::string& folder) {
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0) return failWithErrno();
  if (!S_ISDIR(st.st_mode)) {
    zv::path::setLastError(3);  // path not found
    return false;
  }
  const size_t slash = folder.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  const zv::net::FileDescriptor opened(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened) return failWithErrno();
  const std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
  if (!zv::nofollow::removeTreeAt(opened.get(), name)) return failWithErrno();
  return true;
}

}  // namespace

int FileExists(const char* path) {
  std::string found;
  return findFirst(path, found) ? 1 : 0;
}

int64_t GetFileSizeByName(const char* path) {
  std::string found;
  struct stat st;
  if (!findFirst(path, found) || ::stat(found.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
  return static_cast<int64_t>(st.st_size);
}

int64_t GetFileAge(const char* path, int unit) {
  std::string found;
  struct stat st;
  if (!findFirst(path, found) || ::stat(found.c_str(), &st) != 0) return 0;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  int64_t difference = ticksOf(now) - ticksOf(st.st_mtim);
  if (difference < 0) difference = 0;  // written "in the future": a clock step; count it as new
  CalendarReading r = readFrom1601(difference);
  int64_t days = (r.year - 1601) * 365 + (r.month - 1) * 30 + (r.day - 1);
  int64_t hours = days * 24 + r.hour;
  int64_t minutes = hours * 60 + r.minute;
  int64_t seconds = minutes * 60 + r.second;
  switch (unit) {
    case 1: return r.year - 1601;
    case 2: return (r.year - 1601) * 12 + r.month;
    case 3: return days;
    case 4: return hours;
    case 5: return minutes;
    case 6: return seconds;
    case 7: return seconds * 1000 + r.millisecond;
    default: return 0;
  }
}

int DeleteDirectoryTree(const char* path) {
  if (!path || !*path) return 0;
  return deleteTree(zv::path::resolve(zv::path::toNative(path))) ? 1 : 0;
}
