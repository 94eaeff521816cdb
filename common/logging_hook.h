// The SetLoggingFunction form: a front forwards it to the library it loaded;
// a backend keeps the callback and writes its lines through it.
#pragma once

#include <cstdint>
#include <mutex>

// SetLoggingFunction forwarding: passes the four arguments to the export of
// the same name in library (a handle from zv::loader); 0 without library or export.
using ZvLoggingCallback = void (*)(intptr_t callerValue, intptr_t extra1, intptr_t extra2, int code,
                                   const char* text);
int ForwardSetLoggingFunction(void* library, intptr_t callerValue, ZvLoggingCallback callback,
                              intptr_t extra1, intptr_t extra2);

namespace zv {

// The SetLoggingFunction form a backend keeps for itself: the first callback
// stays (a later one is refused with 0, an empty one with 2); LogMessage
// hands (context, value 1, value 2, level, text) to it.
class LoggingHook {
 public:
  int SetLoggingFunction(intptr_t context, ZvLoggingCallback callback, intptr_t value1, intptr_t value2);
  // 1 when a callback took the text, 0 when none is installed.
  int LogMessage(int level, const char* text) const;

 private:
  mutable std::mutex lock_;
  ZvLoggingCallback callback_ = nullptr;
  intptr_t context_ = 0, value1_ = 0, value2_ = 0;
};

}  // namespace zv
