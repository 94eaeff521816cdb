// ZVAISP exports for the calendar front ZVAICP: the bucket lines, item
// chunks, free/busy days and window listing, run here. ZVAICP has made the
// remote decision for its own selected host before it calls them, so none
// of these forwards.
#include "platform/export.h"
#include "store/api/calendar_buckets.h"
#include "store/api/calendar_items.h"
#include "store/api/calendar_listing.h"
#include "store/exports/guarded.h"

using namespace zv::store;
using zv::store::exports::Guarded;

// Passes calendar calls from the C interface to the store's own functions, running nearly all of
// them as a lambda inside Guarded with 0 as its first argument. Where a record pointer is tested,
// null ends the call before Guarded: StoreCalendar_AppointmentAdd(nullptr) returns 0 and
// AppointmentAddHere never runs. A caller therefore cannot tell a null argument from a 0 returned
// by the function behind it.
ZV_EXTERN_C int StoreCalendar_AppointmentAdd(AppointmentRecord* record) {
  return record ? Guarded(0, [&] { return AppointmentAddHere(record); }) : 0;
}
ZV_EXTERN_C int StoreCalendar_AppointmentRemove(AppointmentRecord* record) {
  return record ? Guarded(0, [&] { return AppointmentRemoveHere(record); }) : 0;
}
// Both records are required; if either is null the result is 0 and no edit is tried.
ZV_EXTERN_C int StoreCalendar_AppointmentEdit(AppointmentRecord* match, AppointmentRecord* values) {
  return match && values ? Guarded(0, [&] { return AppointmentEditHere(match, values); }) : 0;
}
ZV_EXTERN_C int StoreCalendar_AppointmentGet(AppointmentRecord* record) {
  return record ? Guarded(0, [&] { return AppointmentGetHere(record); }) : 0;
}
ZV_EXTERN_C int StoreCalendar_AppointmentFindFirst(AppointmentRecord* record) {
  return record ? Guarded(0, [&] { return AppointmentFindFirstHere(record); }) : 0;
}
// Takes no search handle or match argument, so the record is all this call can hand on to continue
// a search.
ZV_EXTERN_C int StoreCalendar_AppointmentFindNext(AppointmentRecord* record) {
  return record ? Guarded(0, [&] { return AppointmentFindNextHere(record); }) : 0;
}

ZV_EXTERN_C int StoreCalendar_ItemWriteFirstChunk(AppointmentItemRecord* item) {
  return item ? Guarded(0, [&] { return CalendarItemWriteFirstChunk(item); }) : 0;
}
ZV_EXTERN_C int StoreCalendar_ItemWriteNextChunk(AppointmentItemRecord* item) {
  return item ? Guarded(0, [&] { return CalendarItemWriteNextChunk(item); }) : 0;
}
// Has no pointer to test and calls its function directly, outside Guarded.
ZV_EXTERN_C int StoreCalendar_ItemGetCurrentOffset() { return CalendarItemCurrentOffset(); }
ZV_EXTERN_C int StoreCalendar_ItemGetSize(AppointmentItemRecord* item) {
  return item ? Guarded(0, [&] { return CalendarItemGetSize(item); }) : 0;
}
ZV_EXTERN_C int StoreCalendar_ItemGetFirstChunk(AppointmentItemRecord* item) {
  return item ? Guarded(0, [&] { return CalendarItemGetFirstChunk(item); }) : 0;
}
ZV_EXTERN_C int StoreCalendar_ItemGetNextChunk(AppointmentItemRecord* item) {
  return item ? Guarded(0, [&] { return CalendarItemGetNextChunk(item); }) : 0;
}
ZV_EXTERN_C int StoreCalendar_ItemDelete(AppointmentItemRecord* item) {
  return item ? Guarded(0, [&] { return CalendarItemDelete(item); }) : 0;
}
ZV_EXTERN_C int StoreCalendar_GetFreeBusyData(FreeBusyRecord* record) {
  return record ? Guarded(0, [&] { return CalendarFreeBusyData(record); }) : 0;
}

// Unlike the record exports above, this one tests neither pointer: query and item reach
// CalendarListFindFirst as given, null included.
ZV_EXTERN_C int StoreCalendar_ListItemFindFirst(AppointmentListQuery* query, AppointmentListItemRecord* item) {
  return Guarded(0, [&] { return CalendarListFindFirst(query, item); });
}
ZV_EXTERN_C int StoreCalendar_ListItemFindNext(AppointmentListItemRecord* item) {
  return Guarded(0, [&] { return CalendarListFindNext(item); });
}
// With no argument to name a listing, a caller cannot choose which one to close; that rests on
// state kept behind CalendarListFindClose.
ZV_EXTERN_C int StoreCalendar_ListItemFindClose() {
  return Guarded(0, [] { return CalendarListFindClose(); });
}
