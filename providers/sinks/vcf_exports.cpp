// The entry points of ZVDSVCF, the VCF directory sink, as the directory
// front binds them by name. Each turns its texts (a null pointer reads as an
// empty text, except the walk's null locator) into views and calls the
// operation of vcf_sink.h; no exception leaves an entry point.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/export.h"
#include "providers/sinks/vcf_sink.h"
#include "providers/sinks/vcf_store.h"

namespace {

std::string_view text(const char* value) { return value != nullptr ? std::string_view(value) : std::string_view(); }

template <class Call>
int guarded(Call call) noexcept {
  try {
    return call();
  } catch (...) {
    return 0;
  }
}

}  // namespace

namespace sink = zv::vcfsink;

// The front gives every locator field this room.
ZV_EXTERN_C int Generate_DirectoryLocatorID(char* locator, const char* properties) {
  if (locator == nullptr) return 0;
  return guarded([&] { return sink::GenerateLocator({locator, sink::kLocatorSize}, text(properties)); });
}
ZV_EXTERN_C int Directory_CreateEntry(char* locator, const char* properties) {
  if (locator == nullptr) return 0;
  return guarded([&] { return sink::CreateEntry({locator, sink::kLocatorSize}, text(properties)); });
}
ZV_EXTERN_C int Directory_DeleteEntry(const char* locator, const char* /*properties*/) {
  return guarded([&] { return sink::DeleteEntry(text(locator)); });
}
ZV_EXTERN_C int Directory_OpenEntry(const char* locator, const char* /*properties*/) {
  return guarded([&] { return sink::OpenEntry(text(locator)); });
}
ZV_EXTERN_C int Directory_SelectEntry(const char* locator, const char* /*properties*/) {
  return guarded([&] { return sink::OpenEntry(text(locator)); });
}
ZV_EXTERN_C int Directory_CloseEntry() { return guarded(sink::CloseEntry); }
ZV_EXTERN_C int GetPropertyType(const char* /*name*/) { return sink::kTextPropertyType; }
ZV_EXTERN_C int DirectoryEntry_GetProperty(const char* locator, const char* name, void** value, int32_t* length) {
  return guarded([&] { return sink::GetProperty(locator, text(name), value, length); });
}
ZV_EXTERN_C int DirectoryEntry_SetProperty(const char* locator, const char* name, const char* value) {
  return guarded([&] { return sink::SetProperty(text(locator), text(name), text(value)); });
}
ZV_EXTERN_C int DirectoryEntry_FreeProperty(void* value) {
  std::free(value);
  return 1;
}
ZV_EXTERN_C int DirectoryEntry_Commit() { return guarded(sink::Commit); }
ZV_EXTERN_C void* Memory_Allocate(int32_t size) { return std::malloc(size > 0 ? static_cast<size_t>(size) : 1); }
ZV_EXTERN_C int Directory_FindFirstEntry() { return guarded(sink::FindFirst); }
ZV_EXTERN_C int Directory_FindNextEntry() { return guarded(sink::FindNext); }
ZV_EXTERN_C int Directory_FindClose() { return guarded(sink::FindClose); }
