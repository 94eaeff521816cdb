// The Windows time zone bias from the C library's view of TZ: UTC is local
// time plus the bias, so zones east of Greenwich have a negative bias.
#include "platform/timezone.h"

namespace zv::tz {

int biasMinutesAt(time_t when) {
  // localtime_r need not notice a changed TZ by itself.
  tzset();
  struct tm local;
  if (localtime_r(&when, &local) == nullptr) return 0;
  return static_cast<int>(-local.tm_gmtoff / 60);
}

int currentBiasMinutes() { return biasMinutesAt(time(nullptr)); }

}  // namespace zv::tz
