// ZVAISP exports of the handle API: folders and items of the calling
// thread, by property name.
#include <cstdint>

#include "platform/export.h"
#include "store/exports/guarded.h"
#include "store/items/folder_handles.h"

using zv::store::exports::Guarded;

ZV_EXTERN_C int StoreFolder_Open(const char* postoffice, const char* mailbox, const char* folderPath, int32_t kind,
                                 int32_t mode) {
  return Guarded(0, [&] { return zv::store::StoreFolder_Open(postoffice, mailbox, folderPath, kind, mode); });
}

// The last argument is ignored.
ZV_EXTERN_C int StoreFolder_OpenItem(const char* postoffice, const char* mailbox, const char* folderPath,
                                     const char* itemId, int32_t kind, int32_t) {
  return Guarded(0, [&] { return zv::store::StoreFolder_OpenItem(postoffice, mailbox, folderPath, itemId, kind); });
}

ZV_EXTERN_C int StoreFolder_Close() { return Guarded(0, [] { return zv::store::StoreFolder_Close(); }); }

ZV_EXTERN_C int StoreFolder_Save(int32_t) { return Guarded(0, [] { return zv::store::StoreFolder_Save(); }); }

ZV_EXTERN_C int Store_Save(int32_t) { return Guarded(0, [] { return zv::store::Store_Save(); }); }

ZV_EXTERN_C int StoreFolder_CreateItem(const char* itemId) {
  return Guarded(0, [&] { return zv::store::StoreFolder_CreateItem(itemId); });
}

ZV_EXTERN_C int StoreFolder_SelectItem(const char* itemId) {
  return Guarded(0, [&] { return zv::store::StoreFolder_SelectItem(itemId); });
}

ZV_EXTERN_C int StoreFolder_DeleteItem(const char* itemId) {
  return Guarded(0, [&] { return zv::store::StoreFolder_DeleteItem(itemId); });
}

ZV_EXTERN_C int StoreFolder_FindFirstItem() { return Guarded(0, [] { return zv::store::StoreFolder_FindFirstItem(); }); }

ZV_EXTERN_C int StoreFolder_FindNextItem() { return Guarded(0, [] { return zv::store::StoreFolder_FindNextItem(); }); }

ZV_EXTERN_C int StoreFolder_FindClose() { return Guarded(0, [] { return zv::store::StoreFolder_FindClose(); }); }

ZV_EXTERN_C int StoreItem_GetProperty(const char* name, void** value, int32_t* size) {
  return Guarded(0, [&] { return zv::store::StoreItem_GetProperty(name, value, size); });
}

ZV_EXTERN_C int StoreItem_SetProperty(const char* itemId, const char* name, const char* value) {
  return Guarded(0, [&] { return zv::store::StoreItem_SetProperty(itemId, name, value); });
}

ZV_EXTERN_C int StoreItem_FreeProperty(void* value) {
  return Guarded(0, [&] { return zv::store::StoreItem_FreeProperty(value); });
}

ZV_EXTERN_C int StoreItem_SaveToStore() { return Guarded(0, [] { return zv::store::StoreItem_SaveToStore(); }); }

ZV_EXTERN_C int StoreItemProperty_GetType(const char* name, int32_t kind) {
  return Guarded(0, [&] { return zv::store::StoreItemProperty_GetType(name, kind); });
}
