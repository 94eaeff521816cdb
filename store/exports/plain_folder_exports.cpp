// ZVAISP exports of the plain folders, each run on the selected host or here.
#include "platform/export.h"
#include "store/api/plain_folders.h"
#include "store/frame/host_forwarding.h"

using namespace zv::store;

ZV_EXTERN_C int FolderAdd(PlainFolderRecord* record) {
  if (!record) return 0;
  return RouteStoreCall("FolderAdd", {SentRecord(record)}, [&] { return zv::store::FolderAdd(*record); });
}

ZV_EXTERN_C int FolderGet(PlainFolderRecord* record) {
  if (!record) return 0;
  return RouteStoreCall("FolderGet", {ReturnedRecord(record)}, [&] { return zv::store::FolderGet(*record); });
}

ZV_EXTERN_C int FolderRemove(PlainFolderRecord* record) {
  if (!record) return 0;
  return RouteStoreCall("FolderRemove", {SentRecord(record)}, [&] { return zv::store::FolderRemove(*record); });
}

ZV_EXTERN_C int FolderEdit(PlainFolderRecord* oldRecord, PlainFolderRecord* newRecord) {
  if (!oldRecord || !newRecord) return 0;
  return RouteStoreCall("FolderEdit", {SentRecord(oldRecord), SentRecord(newRecord)},
                        [&] { return zv::store::FolderEdit(*oldRecord, *newRecord); });
}

ZV_EXTERN_C int FolderFindFirst(PlainFolderRecord* record) {
  if (!record) return 0;
  return RouteStoreCall("FolderFindFirst", {ReturnedRecord(record)},
                        [&] { return zv::store::FolderFindFirst(*record); });
}

ZV_EXTERN_C int FolderFindNext(PlainFolderRecord* record) {
  if (!record) return 0;
  return RouteStoreCall("FolderFindNext", {ReturnedRecord(record)},
                        [&] { return zv::store::FolderFindNext(*record); });
}

ZV_EXTERN_C int FolderFindClose(PlainFolderRecord* record) {
  if (!record) return 0;
  return RouteStoreCall("FolderFindClose", {SentRecord(record)}, [&] { return zv::store::FolderFindClose(*record); });
}
