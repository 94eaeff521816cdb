// ZVAICP, the calendar front: the store's bucket operations and the item and
// free/busy operations of calendar_items.h as extern "C" exports. Each export
// that runs on a selected host asks the remote decision for "ZVAICP.DLL".
#include "common/remote_admin.h"
#include "platform/export.h"
#include "providers/interfaces/calendar/calendar_items.h"
#include "providers/interfaces/calendar/calendar_listing.h"
#include "store/calendar_buckets.h"
#include "store/host_forwarding.h"

namespace {

using zv::calendar::AppointmentItemRecord;
using zv::calendar::AppointmentListItemRecord;
using zv::calendar::AppointmentListQuery;
using zv::calendar::FreeBusyRecord;
using zv::store::AppointmentRecord;

// Runs local() here, or forwards the call; 0 on any failure.
template <class Local>
int Route(const char* name, std::initializer_list<zv::store::ForwardedRecord> records, Local local) {
  try {
    {
      auto guard = zv::remote_admin::lockSession();
      if (RemoteAdmin_Open(zv::store::kCalendarLibraryFileName) != REMOTE_ADMIN_LOCAL)
        return zv::store::ForwardStoreCall(name, records);
    }
    return local();
  } catch (...) {
    return 0;
  }
}

}  // namespace

// The bucket operations forward by themselves.
ZV_EXTERN_C int AppointmentAdd(AppointmentRecord* record) { return zv::store::AppointmentAdd(record); }
ZV_EXTERN_C int AppointmentEdit(AppointmentRecord* match, AppointmentRecord* values) {
  return zv::store::AppointmentEdit(match, values);
}
ZV_EXTERN_C int AppointmentRemove(AppointmentRecord* record) { return zv::store::AppointmentRemove(record); }
ZV_EXTERN_C int AppointmentFindFirst(AppointmentRecord* record) { return zv::store::AppointmentFindFirst(record); }
ZV_EXTERN_C int AppointmentFindNext(AppointmentRecord* record) { return zv::store::AppointmentFindNext(record); }
ZV_EXTERN_C int AppointmentGet(AppointmentRecord* record) { return zv::store::AppointmentGet(record); }
ZV_EXTERN_C int AppointmentGetLastError() { return 0; }

ZV_EXTERN_C int AppointmentItemWriteFirstChunk(AppointmentItemRecord* item) {
  return Route("AppointmentItemWriteFirstChunk", {zv::store::SentRecord(item)},
               [&] { return zv::calendar::ItemWriteFirstChunk(item); });
}
ZV_EXTERN_C int AppointmentItemWriteNextChunk(AppointmentItemRecord* item) {
  return Route("AppointmentItemWriteNextChunk", {zv::store::SentRecord(item)},
               [&] { return zv::calendar::ItemWriteNextChunk(item); });
}
ZV_EXTERN_C int AppointmentItemGetCurrentOffset(AppointmentItemRecord*) { return zv::calendar::ItemCurrentOffset(); }
ZV_EXTERN_C int AppointmentItemGetSize(AppointmentItemRecord* item) {
  return Route("AppointmentItemGetSize", {zv::store::ReturnedRecord(item)},
               [&] { return zv::calendar::ItemGetSize(item); });
}
ZV_EXTERN_C int AppointmentItemGetFirstChunk(AppointmentItemRecord* item) {
  return Route("AppointmentItemGetFirstChunk", {zv::store::ReturnedRecord(item)},
               [&] { return zv::calendar::ItemGetFirstChunk(item); });
}
ZV_EXTERN_C int AppointmentItemGetNextChunk(AppointmentItemRecord* item) {
  return Route("AppointmentItemGetNextChunk", {zv::store::ReturnedRecord(item)},
               [&] { return zv::calendar::ItemGetNextChunk(item); });
}
ZV_EXTERN_C int SetCurrentHost(const char* host) {
  try {
    return RemoteAdmin_SetCurrentHost(host);
  } catch (...) {
    return 0;
  }
}
ZV_EXTERN_C int AppointmentItemDelete(AppointmentItemRecord* item) { return zv::calendar::ItemDelete(item); }
ZV_EXTERN_C int GetFreeBusyData(FreeBusyRecord* record) { return zv::calendar::GetFreeBusyData(record); }

ZV_EXTERN_C int AppointmentListItemFindFirst(AppointmentListQuery* query, AppointmentListItemRecord* item) {
  return Route("AppointmentListItemFindFirst", {zv::store::SentRecord(query), zv::store::ReturnedRecord(item)},
               [&] { return zv::calendar::ListItemFindFirst(query, item); });
}
ZV_EXTERN_C int AppointmentListItemFindNext(AppointmentListQuery* query, AppointmentListItemRecord* item) {
  return Route("AppointmentListItemFindNext", {zv::store::SentRecord(query), zv::store::ReturnedRecord(item)},
               [&] { return zv::calendar::ListItemFindNext(item); });
}
ZV_EXTERN_C int AppointmentListItemFindClose(AppointmentListQuery* query) {
  return Route("AppointmentListItemFindClose", {zv::store::SentRecord(query)},
               [&] { return zv::calendar::ListItemFindClose(); });
}
