// SetLoggingFunction forwarding: a front hands the service's logging callback
// on to the backend it loaded, which keeps it and calls it for each log line.
#include "common/logging_hook.h"
#include "platform/loader.h"

namespace {

using SetLoggingFunctionExport = int (*)(intptr_t callerValue, ZvLoggingCallback callback, intptr_t extra1,
                                         intptr_t extra2);

}  // namespace

int ForwardSetLoggingFunction(void* library, intptr_t callerValue, ZvLoggingCallback callback, intptr_t extra1,
                              intptr_t extra2) {
  if (!library) return 0;
  auto forward = reinterpret_cast<SetLoggingFunctionExport>(zv::loader::symbol(library, "SetLoggingFunction"));
  if (!forward) return 0;
  return forward(callerValue, callback, extra1, extra2);
}

namespace zv {

int LoggingHook::SetLoggingFunction(intptr_t context, ZvLoggingCallback callback, intptr_t value1, intptr_t value2) {
  std::lock_guard<std::mutex> guard(lock_);
  if (callback_ != nullptr) return 0;
  if (callback == nullptr) return 2;
  callback_ = callback;
  context_ = context;
  value1_ = value1;
  value2_ = value2;
  return 1;
}

int LoggingHook::LogMessage(int level, const char* text) const {
  ZvLoggingCallback callback;
  intptr_t context, value1, value2;
  {
    std::lock_guard<std::mutex> guard(lock_);
    callback = callback_;
    context = context_;
    value1 = value1_;
    value2 = value2_;
  }
  if (callback == nullptr) return 0;
  callback(context, value1, value2, level, text);
  return 1;
}

}  // namespace zv
