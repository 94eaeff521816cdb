// ZVAISP exports of the folder index operations and the locked changes
// that deliveries use. Each converts its arguments and calls the C++
// function of the same name.
#include <cstdint>

#include "platform/export.h"
#include "store/exports/guarded.h"
#include "store/index/index_record.h"
#include "store/index/store_index.h"

using zv::store::exports::Guarded;

ZV_EXTERN_C int StoreIndex_Init(STOREINDEXTYPE* index) {
  return Guarded(0, [&] { return zv::store::StoreIndexInit(index); });
}

ZV_EXTERN_C int StoreIndex_SetPaths(STOREINDEXTYPE* index) {
  return Guarded(0, [&] { return zv::store::StoreIndex_SetPaths(index); });
}

ZV_EXTERN_C int StoreIndex_Open(STOREINDEXTYPE* index, int32_t mode) {
  return Guarded(0, [&] { return zv::store::StoreIndex_Open(index, mode); });
}

ZV_EXTERN_C int StoreIndex_Scan(STOREINDEXTYPE* index) {
  return Guarded(0, [&] { return zv::store::StoreIndex_Scan(index); });
}

ZV_EXTERN_C int StoreIndex_Sort(STOREINDEXTYPE* index) {
  return Guarded(0, [&] { return zv::store::StoreIndex_Sort(index); });
}

ZV_EXTERN_C int StoreIndex_Get(STOREINDEXTYPE* index) {
  return Guarded(0, [&] { return zv::store::StoreIndex_Get(index); });
}

ZV_EXTERN_C int StoreIndex_Save(STOREINDEXTYPE* index) {
  return Guarded(0, [&] { return zv::store::StoreIndex_Save(index); });
}

ZV_EXTERN_C int StoreIndex_Release(STOREINDEXTYPE* index) {
  return Guarded(0, [&] { return zv::store::StoreIndexRelease(index); });
}

ZV_EXTERN_C int StoreIndex_InsertItem(STOREINDEXTYPE* index, const char* fileName, int32_t parse) {
  return Guarded(0, [&] { return zv::store::StoreIndex_InsertItem(index, fileName, parse); });
}

// The third argument is ignored.
ZV_EXTERN_C int StoreIndex_RemoveItem(STOREINDEXTYPE* index, const char* itemId, int32_t) {
  return Guarded(0, [&] { return zv::store::StoreIndex_RemoveItem(index, itemId); });
}

ZV_EXTERN_C int GetStoreItemByMessageID(STOREINDEXTYPE* index, const char* itemId, int32_t detail,
                                        StoreItemSummary* summary) {
  return Guarded(0, [&] { return zv::store::GetStoreItemByMessageID(index, itemId, detail, summary); });
}

ZV_EXTERN_C int Direct_StoreIndex_InsertItem(const char* postoffice, const char* mailbox, const char* folderPath,
                                             const char* fileName) {
  return Guarded(0, [&] { return zv::store::Direct_StoreIndex_InsertItem(postoffice, mailbox, folderPath, fileName); });
}

ZV_EXTERN_C int Direct_StoreIndex_UpdateItem(const char* postoffice, const char* mailbox, const char* folderPath,
                                             const char* itemId, const char* changes) {
  return Guarded(0, [&] {
    return zv::store::Direct_StoreIndex_UpdateItem(postoffice, mailbox, folderPath, itemId, changes);
  });
}

ZV_EXTERN_C int Direct_StoreIndex_RemoveItem(const char* postoffice, const char* mailbox, const char* folderPath,
                                             const char* itemId) {
  return Guarded(0, [&] { return zv::store::Direct_StoreIndex_RemoveItem(postoffice, mailbox, folderPath, itemId); });
}
