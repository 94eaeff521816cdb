// The exported directory entry functions of ZVAIDP: each turns its texts
// (a null pointer reads as an empty text) into views and calls the C++
// operation of directory_entries.h. No exception leaves an export.
#include <cstdint>
#include <string_view>

#include "platform/export.h"
#include "providers/interfaces/directory/directory_entries.h"

namespace {

std::string_view text(const char* value) { return value != nullptr ? std::string_view(value) : std::string_view(); }

template <class Call>
int guarded(Call call, int onFailure = 0) noexcept {
  try {
    return call();
  } catch (...) {
    return onFailure;
  }
}

}  // namespace

namespace dir = zv::directory;

ZV_EXTERN_C int Directory_ClearFilter() { return guarded(dir::ClearFilter); }
ZV_EXTERN_C int Directory_SetFilterProperty(const char* name, const char* value) {
  return guarded([&] { return dir::SetFilterProperty(text(name), text(value)); });
}
// Reads nothing.
ZV_EXTERN_C int Directory_GetFilterProperty() { return 1; }
ZV_EXTERN_C int Directory_FindFirstEntry() { return guarded(dir::FindFirstEntry); }
ZV_EXTERN_C int Directory_FindNextEntry() { return guarded(dir::FindNextEntry); }
ZV_EXTERN_C int Directory_GetEntry() { return guarded(dir::GetEntry); }
ZV_EXTERN_C int Directory_SelectEntry(const char* locator, const char* properties) {
  return guarded([&] { return dir::SelectEntry(text(locator), text(properties)); });
}
ZV_EXTERN_C int Directory_OpenEntry(const char* locator, const char* properties) {
  return guarded([&] { return dir::OpenEntry(text(locator), text(properties)); });
}
ZV_EXTERN_C int Directory_CloseEntry() { return guarded(dir::CloseEntry); }
ZV_EXTERN_C int Directory_CreateEntry() { return guarded(dir::CreateEntry); }
ZV_EXTERN_C int Directory_DeleteEntry() { return guarded(dir::DeleteEntry); }

ZV_EXTERN_C int DirectoryEntry_Clear() { return guarded(dir::ClearEntry); }
ZV_EXTERN_C int DirectoryEntry_SetProperty(const char* locator, const char* name, const char* value) {
  return guarded([&] { return dir::SetEntryProperty(text(locator), text(name), text(value)); });
}
ZV_EXTERN_C int DirectoryEntry_GetProperty(const char* locator, const char* name, void** value, int32_t* length) {
  return guarded([&] { return dir::GetEntryProperty(text(locator), text(name), value, length); });
}
ZV_EXTERN_C int DirectoryEntry_FreeProperty(void* value) {
  return guarded([&] { return dir::FreeEntryProperty(value); });
}
ZV_EXTERN_C int DirectoryEntry_Commit() { return guarded(dir::CommitEntry); }

ZV_EXTERN_C int Directory_SinkFindFirstEntry() { return guarded(dir::SinkFindFirstEntry); }
ZV_EXTERN_C int Directory_SinkFindNextEntry() { return guarded(dir::SinkFindNextEntry); }
ZV_EXTERN_C int Directory_SinkFindClose() { return guarded(dir::SinkFindClose, 1); }

ZV_EXTERN_C int Generate_DirectoryLocatorID(char* locator, const char* properties) {
  return guarded([&] {
    return dir::GenerateLocatorID({locator, locator ? dir::kLocatorFieldSize : 0}, text(properties));
  });
}
ZV_EXTERN_C int GetPropertyType(const char* name) {
  return guarded([&] { return dir::PropertyType(text(name)); });
}
