// The remote client's trace callback.
#include "common/remote_trace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

struct TraceTarget {
  std::mutex lock;
  ZvLoggingCallback callback = nullptr;
  intptr_t callerValue = 0, extra1 = 0, extra2 = 0;
};

// Never destroyed: a front's unload routine may still trace after the
// library's static destructors ran.
TraceTarget& target() {
  static TraceTarget* instance = new TraceTarget;
  return *instance;
}

}  // namespace

void RemoteAdmin_SetTraceCallback(ZvLoggingCallback callback, intptr_t callerValue, intptr_t extra1, intptr_t extra2) {
  TraceTarget& t = target();
  std::lock_guard<std::mutex> guard(t.lock);
  t.callback = callback;
  t.callerValue = callerValue;
  t.extra1 = extra1;
  t.extra2 = extra2;
}

void RemoteAdminTrace(const char* format, ...) {
  TraceTarget& t = target();
  ZvLoggingCallback callback;
  intptr_t callerValue, extra1, extra2;
  {
    std::lock_guard<std::mutex> guard(t.lock);
    callback = t.callback;
    callerValue = t.callerValue;
    extra1 = t.extra1;
    extra2 = t.extra2;
  }
  if (!callback) return;
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  callback(callerValue, extra1, extra2, kRemoteAdminTraceLevel, line);
}
