// Loading ZVAISP and binding its calendar exports.
#include "providers/interfaces/calendar/calendar_store.h"

#include <mutex>

#include "platform/loader.h"

namespace zv::calendar {
namespace {

// The target field's own type decides the cast, so the struct's declaration is the sole statement
// of each export's signature and nothing checks it at run time. A name that is not found stores
// null and yields false.
template <class Function>
bool bind(zv::loader::LibraryHandle library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(zv::loader::symbol(library, name));
  return function != nullptr;
}

// The chain stops at the first export that fails to bind, leaving the later fields as they were.
// The caller therefore passes a scratch table, not the shared one.
bool bindAll(zv::loader::LibraryHandle library, StoreCalendarCalls& calls) {
  return bind(library, "StoreCalendar_AppointmentAdd", calls.appointmentAdd) &&
         bind(library, "StoreCalendar_AppointmentRemove", calls.appointmentRemove) &&
         bind(library, "StoreCalendar_AppointmentEdit", calls.appointmentEdit) &&
         bind(library, "StoreCalendar_AppointmentGet", calls.appointmentGet) &&
         bind(library, "StoreCalendar_AppointmentFindFirst", calls.appointmentFindFirst) &&
         bind(library, "StoreCalendar_AppointmentFindNext", calls.appointmentFindNext) &&
         bind(library, "StoreCalendar_ItemWriteFirstChunk", calls.itemWriteFirstChunk) &&
         bind(library, "StoreCalendar_ItemWriteNextChunk", calls.itemWriteNextChunk) &&
         bind(library, "StoreCalendar_ItemGetCurrentOffset", calls.itemGetCurrentOffset) &&
         bind(library, "StoreCalendar_ItemGetSize", calls.itemGetSize) &&
         bind(library, "StoreCalendar_ItemGetFirstChunk", calls.itemGetFirstChunk) &&
         bind(library, "StoreCalendar_ItemGetNextChunk", calls.itemGetNextChunk) &&
         bind(library, "StoreCalendar_ItemDelete", calls.itemDelete) &&
         bind(library, "StoreCalendar_GetFreeBusyData", calls.getFreeBusyData) &&
         bind(library, "StoreCalendar_ListItemFindFirst", calls.listItemFindFirst) &&
         bind(library, "StoreCalendar_ListItemFindNext", calls.listItemFindNext) &&
         bind(library, "StoreCalendar_ListItemFindClose", calls.listItemFindClose);
}

}  // namespace

const StoreCalendarCalls* StoreCalendar() {
  static std::mutex lock;
  static StoreCalendarCalls calls{};
  static bool bound = false;
  // Held through the load as well, so threads racing on first use wait here and then take the
  // bound table.
  std::lock_guard<std::mutex> guard(lock);
  if (bound) return &calls;
  // An empty directory: the root key's Application Directory.
  zv::loader::LibraryHandle library = zv::loader::load("ZVAISP.DLL");
  if (library == nullptr) return nullptr;
  StoreCalendarCalls found{};
  if (!bindAll(library, found)) {
    // Gives back this attempt's load, so repeated failures do not pile up library references.
    zv::loader::unload(library);
    return nullptr;
  }
  // Copied only once complete, and not written again after bound is set, so callers may keep using
  // the returned pointer without the lock.
  calls = found;
  bound = true;
  return &calls;
}

}  // namespace zv::calendar
