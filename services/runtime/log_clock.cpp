// The injectable clock and the time stamps of the log files.
#include "services/runtime/log_clock.h"

#include <atomic>

namespace zv::runtime {

namespace {

// Gives log names and time stamps one common "now", taken from a replaceable function or the
// system clock.
std::atomic<LogClockFunction> g_clock{nullptr};

}  // namespace

void SetLogClock(LogClockFunction clock) { g_clock.store(clock); }

time_t LogClockNow() {
  const LogClockFunction clock = g_clock.load();
  return clock ? clock() : std::time(nullptr);
}

std::string FormatLocalTime(const char* pattern, time_t when) {
  struct tm local;
  // The reentrant form fills our own struct, so threads do not share a result.
  localtime_r(&when, &local);
  char text[128];
  // strftime returns 0 when the result does not fit in 128 bytes, which gives an empty string.
  const size_t n = std::strftime(text, sizeof text, pattern, &local);
  return std::string(text, n);
}

std::string FormatLogTimestamp(time_t when) { return FormatLocalTime("%m/%d/%y %H:%M:%S", when); }

std::string LogTimestampNow() { return FormatLogTimestamp(LogClockNow()); }

}  // namespace zv::runtime
