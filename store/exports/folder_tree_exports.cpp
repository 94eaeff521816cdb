// ZVAISP exports of the folder tree. Each runs on the selected host or here
// (host_forwarding.h) and calls the C++ function of the same name.
#include <cstdint>

#include "platform/export.h"
#include "store/files/folder_tree.h"
#include "store/frame/host_forwarding.h"

using namespace zv::store;

ZV_EXTERN_C int StoreFolderAdd(StoreFolderRecord* record) {
  if (!record) return 0;
  return RouteStoreCall("StoreFolderAdd", {SentRecord(record)}, [&] { return zv::store::StoreFolderAdd(*record); });
}

ZV_EXTERN_C int StoreFolderGet(StoreFolderRecord* record) {
  if (!record) return 0;
  return RouteStoreCall("StoreFolderGet", {ReturnedRecord(record)}, [&] { return zv::store::StoreFolderGet(*record); });
}

ZV_EXTERN_C int StoreFolderRemove(StoreFolderRecord* record) {
  if (!record) return 0;
  return RouteStoreCall("StoreFolderRemove", {SentRecord(record)},
                        [&] { return zv::store::StoreFolderRemove(*record); });
}

ZV_EXTERN_C int StoreFolderEdit(StoreFolderRecord* oldRecord, StoreFolderRecord* newRecord) {
  if (!oldRecord || !newRecord) return 0;
  return RouteStoreCall("StoreFolderEdit", {SentRecord(oldRecord), SentRecord(newRecord)},
                        [&] { return zv::store::StoreFolderEdit(*oldRecord, *newRecord); });
}

ZV_EXTERN_C int StoreFolderCopy(StoreFolderRecord* source, StoreFolderRecord* destination) {
  if (!source || !destination) return 0;
  return RouteStoreCall("StoreFolderCopy", {SentRecord(source), SentRecord(destination)},
                        [&] { return zv::store::StoreFolderCopy(*source, *destination); });
}

ZV_EXTERN_C int StoreFolderFindFirst(StoreFolderRecord* record) {
  if (!record) return 0;
  return RouteStoreCall("StoreFolderFindFirst", {ReturnedRecord(record)},
                        [&] { return zv::store::StoreFolderFindFirst(*record); });
}

ZV_EXTERN_C int StoreFolderFindNext(StoreFolderRecord* record) {
  if (!record) return 0;
  return RouteStoreCall("StoreFolderFindNext", {ReturnedRecord(record)},
                        [&] { return zv::store::StoreFolderFindNext(*record); });
}

ZV_EXTERN_C int StoreFolderFindClose(StoreFolderRecord* record) {
  if (!record) return 0;
  return RouteStoreCall("StoreFolderFindClose", {SentRecord(record)},
                        [&] { return zv::store::StoreFolderFindClose(*record); });
}

// The three below always run here.

ZV_EXTERN_C int StoreFolder_GetContentsModificationDate(StoreFolderRecord* record) {
  if (!record) return 0;
  try {
    return static_cast<int>(zv::store::StoreFolder_GetContentsModificationDate(*record));
  } catch (...) {
    return 0;
  }
}

ZV_EXTERN_C int StoreFolder_GetHierarchyModificationDate(StoreFolderRecord* record) {
  if (!record) return 0;
  try {
    return static_cast<int>(zv::store::StoreFolder_GetHierarchyModificationDate(*record));
  } catch (...) {
    return 0;
  }
}

ZV_EXTERN_C int StoreGetDeliveredMessageCount(StoreFolderRecord* record) {
  if (!record) return 0;
  try {
    return zv::store::StoreGetDeliveredMessageCount(*record);
  } catch (...) {
    return 0;
  }
}
