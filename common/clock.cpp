// Dates and times in the forms mail headers and logs use, and the computer's
// name for banners.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/ascii.h"
#include "common/clock.h"
#include "platform/timezone.h"

namespace {

constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// hhmm east of UTC from a bias in minutes west of UTC (division truncating).
int offsetFromBias(int bias) { return (bias / 60) * -100 - (bias % 60); }

}  // namespace

char* GetRFC822Date() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  int offset = offsetFromBias(zv::tz::biasMinutesAt(now));
  char date[64];
  snprintf(date, sizeof date, "%s, %02d %s %04d %02d:%02d:%02d", kDayNames[local.tm_wday % 7], local.tm_mday,
           kMonthNames[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  char text[96];
  if (offset < 0)
    snprintf(text, sizeof text, "%s %4.4d", date, offset);
  else
    snprintf(text, sizeof text, "%s %c%4.4d", date, '+', offset);
  return strdup(text);
}

int GetTimeZoneOffset() { return offsetFromBias(zv::tz::currentBiasMinutes()); }

void GetLogTimestamp(std::span<char> output) {
  if (output.empty()) return;
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char stamp[64];
  int length = snprintf(stamp, sizeof stamp, "%02d/%02d/%02d %02d:%02d:%02d", local.tm_mon + 1, local.tm_mday,
                        local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec);
  if (length < 0 || static_cast<size_t>(length) >= output.size()) {
    output[0] = '\0';  // a cut time stamp would read as another time
    return;
  }
  memcpy(output.data(), stamp, static_cast<size_t>(length) + 1);  // 17 characters
}

int64_t GetUnixTime() { return static_cast<int64_t>(time(nullptr)); }

int64_t GetTimeSeconds() { return GetUnixTime(); }

int GetLocalComputerName(std::span<char> output) {
  constexpr size_t kNameLimit = 199;
  if (output.empty()) return 1;
  char host[256] = "";
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  host[sizeof host - 1] = '\0';
  // The short name in upper case, as the machine's NetBIOS name reads.
  size_t length = strcspn(host, ".");
  if (length > kNameLimit) length = kNameLimit;
  if (length > output.size() - 1) length = output.size() - 1;
  for (size_t i = 0; i < length; ++i) output[i] = zv::ascii::toUpper(host[i]);
  output[length] = '\0';
  return 1;
}
