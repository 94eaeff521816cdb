// ZVAISP exports of the queue command files, each run on the selected host or
// here; a remote reply's record always replaces the caller's.
#include "platform/export.h"
#include "store/api/command_messages.h"
#include "store/frame/host_forwarding.h"

using namespace zv::store;

ZV_EXTERN_C int CommandMessageFindFirst(CommandMessage* message) {
  if (!message) return 0;
  return RouteStoreCall("CommandMessageFindFirst", {ReturnedRecord(message)},
                        [&] { return zv::store::CommandMessageFindFirst(*message); });
}

ZV_EXTERN_C int CommandMessageFindNext(CommandMessage* message) {
  if (!message) return 0;
  return RouteStoreCall("CommandMessageFindNext", {ReturnedRecord(message)},
                        [&] { return zv::store::CommandMessageFindNext(*message); });
}

ZV_EXTERN_C int CommandMessageGet(CommandMessage* message) {
  if (!message) return 0;
  return RouteStoreCall("CommandMessageGet", {ReturnedRecord(message)},
                        [&] { return zv::store::CommandMessageGet(*message); });
}

ZV_EXTERN_C int CommandMessageSet(CommandMessage* message) {
  if (!message) return 0;
  return RouteStoreCall("CommandMessageSet", {ReturnedRecord(message)},
                        [&] { return zv::store::CommandMessageSet(*message); });
}
