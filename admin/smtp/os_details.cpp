// The running system's details.
#include "admin/smtp/os_details.h"

#include <sys/utsname.h>

#include <cstdlib>

namespace zv::console::ext {
namespace {

// The leading digits of text from at, and at moved past them and one ".".
int32_t component(const char*& at) {
  char* end = nullptr;
  const long value = std::strtol(at, &end, 10);
  if (end == at) return 0;
  at = *end == '.' ? end + 1 : end;
  return static_cast<int32_t>(value);
}

bool relation(uint8_t checkType, int32_t stored, int32_t given) {
  switch (checkType) {
    case 1: return stored == given;
    case 2: return stored > given;
    case 3: return stored >= given;
    case 4: return stored < given;
    case 5: return stored <= given;
    default: return false;
  }
}

}  // namespace

clsOSDetails::clsOSDetails() {
  struct utsname name {};
  if (uname(&name) != 0) return;
  const char* at = name.release;
  major_ = component(at);
  minor_ = component(at);
  build_ = component(at);
  info_ = std::string(name.version).substr(0, 128);
}

bool clsOSDetails::Compare(uint8_t checkType, int32_t storedMajor, int32_t storedMinor, int32_t storedBuild,
                           int32_t major, int32_t minor, int32_t build) {
  if (checkType < 1 || checkType > 5) return false;
  if (checkType == 1) {
    if (storedMajor != major) return false;
    if (minor < 0) return true;
    if (storedMinor != minor) return false;
    return build < 0 || storedBuild == build;
  }
  const bool greater = checkType == 2 || checkType == 3;
  if (storedMajor != major) return greater ? storedMajor > major : storedMajor < major;
  if (minor < 0) return true;
  if (storedMinor != minor) return greater ? storedMinor > minor : storedMinor < minor;
  if (build < 0) return true;
  return relation(checkType, storedBuild, build);
}

bool clsOSDetails::CheckVersion(uint8_t checkType, int32_t major, int32_t minor, int32_t build, int32_t,
                                int32_t) const {
  return Compare(checkType, major_, minor_, build_, major, minor, build);
}

bool clsOSDetails::CheckSuites(int32_t, bool) const { return false; }

}  // namespace zv::console::ext
