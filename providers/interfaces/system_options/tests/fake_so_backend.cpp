// A stand-in system options backend for the front tests. Each call appends a
// line to the file named by FAKE_SO_BACKEND_LOG: the export, the scope, the
// three buffer addresses and the texts, separated by tabs. GetOption answers
// "backend:<query>:<name>"; the name "missing" is not found, and the name
// "long" gets a 3000-character value (for callers with a large work buffer).
// Built a second time without GetOption.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void logCall(const char* name, int scope, const char* query, const char* valueName, const char* value) {
  const char* path = getenv("FAKE_SO_BACKEND_LOG");
  if (path == nullptr) return;
  FILE* log = fopen(path, "a");
  if (log == nullptr) return;
  fprintf(log, "%s\t%d\t%p\t%p\t%p\t%s\t%s\t%s\n", name, scope, static_cast<const void*>(query),
          static_cast<const void*>(valueName), static_cast<const void*>(value), query ? query : "(null)",
          valueName ? valueName : "(null)", value ? value : "(null)");
  fclose(log);
}

}  // namespace

#ifndef FAKE_SO_BACKEND_SET_ONLY
FAKE_EXPORT int GetOption(int scope, char* query, char* valueName, char* value) {
  logCall("GetOption", scope, query, valueName, value);
  if (strcmp(valueName, "missing") == 0) {
    value[0] = '\0';
    return 0;
  }
  if (strcmp(valueName, "long") == 0) {
    memset(value, 'L', 3000);
    value[3000] = '\0';
    return 1;
  }
  snprintf(value, 1024, "backend:%s:%s", query, valueName);
  return 1;
}
#endif

FAKE_EXPORT int SetOption(int scope, char* query, char* valueName, char* value) {
  logCall("SetOption", scope, query, valueName, value);
  return strcmp(valueName, "refused") == 0 ? 0 : 1;
}
