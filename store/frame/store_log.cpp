// The store's logging and debug hooks.
#include "store/frame/store_log.h"

#include <atomic>
#include <cstdio>

namespace zv::store {
namespace {

// Passes formatted log lines and debug texts to hooks held in two atomics, so a hook can be
// swapped while other threads log; with no hook set, the text is dropped.
std::atomic<StoreLogHook> logHook{nullptr};
std::atomic<void (*)(const char*)> debugHook{nullptr};

}  // namespace

void SetStoreLogHook(StoreLogHook hook) { logHook.store(hook); }

void StoreLog(int level, const char* format, ...) {
  // Loaded once, so the pointer tested is also the one called.
  StoreLogHook hook = logHook.load();
  if (!hook) return;
  char line[4096];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  hook(level, line);
}

void SetStoreDebugHook(void (*hook)(const char* text)) { debugHook.store(hook); }

void StoreDebug(const char* text) {
  auto hook = debugHook.load();
  if (hook && text) hook(text);
}

}  // namespace zv::store
