// The calendar front's road to the store: ZVAISP, loaded by name from the
// application directory on first use, and its StoreCalendar_* exports. The
// front holds none of the store's code or state, so a process that loads
// both libraries keeps one copy of the store's settings, caches and locks.
#pragma once

#include "store/api/calendar_buckets.h"
#include "store/api/calendar_items.h"
#include "store/api/calendar_listing.h"

namespace zv::calendar {

using zv::store::AppointmentItemRecord;
using zv::store::AppointmentListItemRecord;
using zv::store::AppointmentListQuery;
using zv::store::AppointmentRecord;
using zv::store::FreeBusyRecord;

struct StoreCalendarCalls {
  int (*appointmentAdd)(AppointmentRecord*);
  int (*appointmentRemove)(AppointmentRecord*);
  int (*appointmentEdit)(AppointmentRecord*, AppointmentRecord*);
  int (*appointmentGet)(AppointmentRecord*);
  int (*appointmentFindFirst)(AppointmentRecord*);
  int (*appointmentFindNext)(AppointmentRecord*);
  int (*itemWriteFirstChunk)(AppointmentItemRecord*);
  int (*itemWriteNextChunk)(AppointmentItemRecord*);
  int (*itemGetCurrentOffset)();
  int (*itemGetSize)(AppointmentItemRecord*);
  int (*itemGetFirstChunk)(AppointmentItemRecord*);
  int (*itemGetNextChunk)(AppointmentItemRecord*);
  int (*itemDelete)(AppointmentItemRecord*);
  int (*getFreeBusyData)(FreeBusyRecord*);
  int (*listItemFindFirst)(AppointmentListQuery*, AppointmentListItemRecord*);
  int (*listItemFindNext)(AppointmentListItemRecord*);
  int (*listItemFindClose)();
};

// Every export bound, or null while ZVAISP cannot be loaded or lacks one
// (the next call tries again). The library stays loaded for the process.
const StoreCalendarCalls* StoreCalendar();

}  // namespace zv::calendar
