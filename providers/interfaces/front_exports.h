// Macros that write a front's extern "C" exports from its list of records and
// exports. `frontObject` is the front's zv::front::Front object. A front whose
// export adds to forwarding writes that one export by hand with the helpers
// of forwarding.h and lists the rest here.
//
//   ZV_FRONT_LIFETIME(postofficeFront)
//   ZV_FRONT_RECORD_FAMILY(postofficeFront, Mailbox, MailboxRecord)
//   ZV_FRONT_SET_POSITION_EXPORT(postofficeFront, MailboxSetPosition)
#pragma once

#include "common/remote_admin.h"

#include "common/logging_hook.h"
#include "platform/export.h"
#include "providers/interfaces/forwarding.h"

// Add, Remove, Get, FindFirst, FindNext: one record, read and written in place.
#define ZV_FRONT_RECORD_EXPORT(frontObject, exportName, Record)                \
  ZV_EXTERN_C int exportName(Record* record) {                                 \
    return ::zv::front::forwardRecord(frontObject, #exportName, record);       \
  }

// Edit: the match and the new values.
#define ZV_FRONT_EDIT_EXPORT(frontObject, exportName, Record)                  \
  ZV_EXTERN_C int exportName(Record* match, Record* values) {                  \
    return ::zv::front::forwardEdit(frontObject, #exportName, match, values);  \
  }

#define ZV_FRONT_SET_POSITION_EXPORT(frontObject, exportName)                   \
  ZV_EXTERN_C int exportName(int32_t* position) {                               \
    return ::zv::front::forwardSetPosition(frontObject, #exportName, position); \
  }

#define ZV_FRONT_GET_LENGTH_EXPORT(frontObject, exportName, Record)            \
  ZV_EXTERN_C int exportName(Record* record) {                                 \
    return ::zv::front::forwardGetLength(frontObject, #exportName, record);    \
  }

#define ZV_FRONT_GET_BY_POSITION_EXPORT(frontObject, exportName, Record)                    \
  ZV_EXTERN_C int exportName(Record* record, int32_t* position) {                           \
    return ::zv::front::forwardGetByPosition(frontObject, #exportName, record, position);   \
  }

// The six exports of a record family.
#define ZV_FRONT_RECORD_FAMILY(frontObject, Entity, Record)         \
  ZV_FRONT_RECORD_EXPORT(frontObject, Entity##Add, Record)          \
  ZV_FRONT_RECORD_EXPORT(frontObject, Entity##Remove, Record)       \
  ZV_FRONT_EDIT_EXPORT(frontObject, Entity##Edit, Record)           \
  ZV_FRONT_RECORD_EXPORT(frontObject, Entity##Get, Record)          \
  ZV_FRONT_RECORD_EXPORT(frontObject, Entity##FindFirst, Record)    \
  ZV_FRONT_RECORD_EXPORT(frontObject, Entity##FindNext, Record)

// <Area>GetLastError: always 0.
#define ZV_FRONT_GET_LAST_ERROR_EXPORT(exportName) \
  ZV_EXTERN_C int exportName() { return 0; }

#define ZV_FRONT_SET_LOGGING_FUNCTION_EXPORT(frontObject)                                             \
  ZV_EXTERN_C int SetLoggingFunction(intptr_t callerValue, ZvLoggingCallback callback, intptr_t extra1, \
                                     intptr_t extra2) {                                               \
    return ::zv::front::forwardSetLoggingFunction(frontObject, callerValue, callback, extra1, extra2); \
  }

// SetCurrentHost, and RemoteAdminFailure: why the front's last call could
// not use the selected host (the host's refusal of AUTH, no connection), ""
// when it could, copied into the caller's buffer; its length.
#define ZV_FRONT_SET_CURRENT_HOST_EXPORT()                                                           \
  ZV_EXTERN_C int SetCurrentHost(const char* host) { return ::zv::front::selectCurrentHost(host); } \
  ZV_EXTERN_C int RemoteAdminFailure(char* text, int size) { return RemoteAdmin_LastFailure(text, size); }

// ProviderFailures (common/provider_failures.h): this thread's calls that
// got no answer from the configuration store, and the newest reason.
#define ZV_FRONT_PROVIDER_FAILURES_EXPORT(frontObject)                \
  ZV_EXTERN_C int ProviderFailures(char* text, int size) { return (frontObject).failures(text, size); }

// Loads the front when its library is loaded and frees the backend when the
// library is unloaded.
#define ZV_FRONT_LIFETIME(frontObject)                                                \
  __attribute__((constructor)) static void zvFrontAttach() { (frontObject).load(); }  \
  __attribute__((destructor)) static void zvFrontDetach() { (frontObject).unload(); }
