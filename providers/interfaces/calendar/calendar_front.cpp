// ZVAICP, the calendar front: the store's bucket operations and the item,
// free/busy and listing operations of the store's calendar code as extern
// "C" exports. The work itself is done by ZVAISP (calendar_store.h). Each
// export that runs on a selected host asks this library's remote decision
// for "ZVAICP.DLL" and forwards the call when the host is not this one.
#include <array>

#include "common/remote_admin.h"
#include "platform/export.h"
#include "providers/interfaces/calendar/calendar_store.h"
#include "providers/interfaces/remote_call.h"

namespace {

using namespace zv::calendar;
using zv::front::RemoteArgument;
using zv::front::sent;
using zv::front::sentAndCopiedBack;

constexpr const char* kCalendarLibraryFileName = "ZVAICP.DLL";

// Runs local(calls) here through ZVAISP, or forwards the call; 0 on any
// failure, and 0 here when ZVAISP cannot be used.
template <size_t N, class Local>
int Route(const char* name, const std::array<RemoteArgument, N>& arguments, Local local) {
  try {
    {
      zv::front::RouteDecision decision(kCalendarLibraryFileName);
      // An unreachable host is tried as well: the exchange then fails and gives 0.
      if (decision.route() != REMOTE_ADMIN_LOCAL) return zv::front::callRemote(name, arguments);
    }
    const StoreCalendarCalls* calls = StoreCalendar();
    return calls ? local(*calls) : 0;
  } catch (...) {
    return 0;
  }
}

// The calls that never leave this computer.
template <class Local>
int Here(Local local) {
  try {
    const StoreCalendarCalls* calls = StoreCalendar();
    return calls ? local(*calls) : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

ZV_EXTERN_C int AppointmentAdd(AppointmentRecord* record) {
  return Route("AppointmentAdd", std::array{sentAndCopiedBack(record)},
               [&](const StoreCalendarCalls& c) { return c.appointmentAdd(record); });
}
ZV_EXTERN_C int AppointmentEdit(AppointmentRecord* match, AppointmentRecord* values) {
  return Route("AppointmentEdit", std::array{sent(match), sent(values)},
               [&](const StoreCalendarCalls& c) { return c.appointmentEdit(match, values); });
}
ZV_EXTERN_C int AppointmentRemove(AppointmentRecord* record) {
  return Route("AppointmentRemove", std::array{sentAndCopiedBack(record)},
               [&](const StoreCalendarCalls& c) { return c.appointmentRemove(record); });
}
ZV_EXTERN_C int AppointmentFindFirst(AppointmentRecord* record) {
  return Route("AppointmentFindFirst", std::array{sentAndCopiedBack(record)},
               [&](const StoreCalendarCalls& c) { return c.appointmentFindFirst(record); });
}
ZV_EXTERN_C int AppointmentFindNext(AppointmentRecord* record) {
  return Route("AppointmentFindNext", std::array{sentAndCopiedBack(record)},
               [&](const StoreCalendarCalls& c) { return c.appointmentFindNext(record); });
}
ZV_EXTERN_C int AppointmentGet(AppointmentRecord* record) {
  return Route("AppointmentGet", std::array{sentAndCopiedBack(record)},
               [&](const StoreCalendarCalls& c) { return c.appointmentGet(record); });
}
ZV_EXTERN_C int AppointmentGetLastError() { return 0; }

ZV_EXTERN_C int AppointmentItemWriteFirstChunk(AppointmentItemRecord* item) {
  return Route("AppointmentItemWriteFirstChunk", std::array{sent(item)},
               [&](const StoreCalendarCalls& c) { return c.itemWriteFirstChunk(item); });
}
ZV_EXTERN_C int AppointmentItemWriteNextChunk(AppointmentItemRecord* item) {
  return Route("AppointmentItemWriteNextChunk", std::array{sent(item)},
               [&](const StoreCalendarCalls& c) { return c.itemWriteNextChunk(item); });
}
ZV_EXTERN_C int AppointmentItemGetCurrentOffset(AppointmentItemRecord*) {
  return Here([](const StoreCalendarCalls& c) { return c.itemGetCurrentOffset(); });
}
ZV_EXTERN_C int AppointmentItemGetSize(AppointmentItemRecord* item) {
  return Route("AppointmentItemGetSize", std::array{sentAndCopiedBack(item)},
               [&](const StoreCalendarCalls& c) { return c.itemGetSize(item); });
}
ZV_EXTERN_C int AppointmentItemGetFirstChunk(AppointmentItemRecord* item) {
  return Route("AppointmentItemGetFirstChunk", std::array{sentAndCopiedBack(item)},
               [&](const StoreCalendarCalls& c) { return c.itemGetFirstChunk(item); });
}
ZV_EXTERN_C int AppointmentItemGetNextChunk(AppointmentItemRecord* item) {
  return Route("AppointmentItemGetNextChunk", std::array{sentAndCopiedBack(item)},
               [&](const StoreCalendarCalls& c) { return c.itemGetNextChunk(item); });
}
ZV_EXTERN_C int SetCurrentHost(const char* host) {
  try {
    return RemoteAdmin_SetCurrentHost(host);
  } catch (...) {
    return 0;
  }
}
ZV_EXTERN_C int AppointmentItemDelete(AppointmentItemRecord* item) {
  return Here([&](const StoreCalendarCalls& c) { return c.itemDelete(item); });
}
ZV_EXTERN_C int GetFreeBusyData(FreeBusyRecord* record) {
  return Here([&](const StoreCalendarCalls& c) { return c.getFreeBusyData(record); });
}

ZV_EXTERN_C int AppointmentListItemFindFirst(AppointmentListQuery* query, AppointmentListItemRecord* item) {
  return Route("AppointmentListItemFindFirst", std::array{sent(query), sentAndCopiedBack(item)},
               [&](const StoreCalendarCalls& c) { return c.listItemFindFirst(query, item); });
}
ZV_EXTERN_C int AppointmentListItemFindNext(AppointmentListQuery* query, AppointmentListItemRecord* item) {
  return Route("AppointmentListItemFindNext", std::array{sent(query), sentAndCopiedBack(item)},
               [&](const StoreCalendarCalls& c) { return c.listItemFindNext(item); });
}
ZV_EXTERN_C int AppointmentListItemFindClose(AppointmentListQuery* query) {
  return Route("AppointmentListItemFindClose", std::array{sent(query)},
               [&](const StoreCalendarCalls& c) { return c.listItemFindClose(); });
}
