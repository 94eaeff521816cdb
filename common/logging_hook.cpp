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
