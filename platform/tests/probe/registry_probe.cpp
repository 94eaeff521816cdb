// A plug-in with its own copy of the registry: it reads and writes keys the
// way a provider's library does.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/export.h"
#include "platform/registry.h"

// The value's text into buffer (cut to size); -1 when it is missing.
ZV_EXTERN_C int ProbeGetString(const char* key, const char* name, char* buffer, int size) {
  const auto text = zv::reg::getString(zv::reg::Hive::LocalMachine, key, name);
  if (!text || size <= 0) return -1;
  const size_t length = std::min(text->size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text->data(), length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}

ZV_EXTERN_C int ProbeSetString(const char* key, const char* name, const char* text) {
  return zv::reg::setString(zv::reg::Hive::LocalMachine, key, name, text) ? 1 : 0;
}
