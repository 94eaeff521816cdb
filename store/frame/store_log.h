// The store's level-tagged log lines (levels 8 and 9). The library itself
// drops them; a program that compiles the store in may install a hook (the
// IMAP service sends them to its debug log).
#pragma once

#include <cstdarg>

namespace zv::store {

using StoreLogHook = void (*)(int level, const char* text);

void SetStoreLogHook(StoreLogHook hook);
void StoreLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The debug hook of the index operations: one text, dropped unless a hook is set.
void SetStoreDebugHook(void (*hook)(const char* text));
void StoreDebug(const char* text);

}  // namespace zv::store
