// ZVAISV, the server front: the mail servers the administration console
// manages, forwarded to the backend named under Providers\Server or to the
// selected remote host. ServerGet and ServerFindFirst show their request on
// standard output before it is sent; ServerGetStatus is answered here.
#include <cstdio>

#include "common/registry_access.h"
#include "providers/interfaces/front_exports.h"
#include "providers/interfaces/servers/server_records.h"

namespace {

constexpr zv::front::FrontDescription kServerFront = {
    "ZVAISV.DLL",
    ZV_ROOT_KEY "\\Providers\\Server",
    "Zelvane Server Provider",
    false,
};

zv::front::Front serverFront{kServerFront};

// The console's trace of a remote call. Payloads never reach a log line, so
// the trace names the export and the record's size instead of the request.
void printRequest(const char* exportName, const char* format) {
  char summary[128];
  snprintf(summary, sizeof summary, "EXEC %s PARAMETER1 SIZE=%zu", exportName, sizeof(ServerRecord));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  printf(format, summary);
#pragma GCC diagnostic pop
  fflush(stdout);
}

// A record export whose remote path prints its request first.
int forwardWithTrace(const char* exportName, ServerRecord* record, const char* traceFormat) noexcept {
  try {
    zv::front::RouteDecision decision(kServerFront.ownFileName);
    switch (decision.route()) {
      case REMOTE_ADMIN_LOCAL: {
        decision.release();
        void* backendFunction = serverFront.backendExport(exportName);
        if (backendFunction == nullptr) return 0;
        return reinterpret_cast<int (*)(ServerRecord*)>(backendFunction)(record);
      }
      case REMOTE_ADMIN_REMOTE:
        if (record == nullptr) return 0;
        printRequest(exportName, traceFormat);
        return zv::front::callRemote(exportName, zv::front::recordCallArguments(record));
      default:
        return 0;
    }
  } catch (...) {
    return 0;
  }
}

}  // namespace

ZV_FRONT_LIFETIME(serverFront)

ZV_FRONT_RECORD_EXPORT(serverFront, ServerAdd, ServerRecord)
ZV_FRONT_RECORD_EXPORT(serverFront, ServerRemove, ServerRecord)
ZV_FRONT_EDIT_EXPORT(serverFront, ServerEdit, ServerRecord)
ZV_FRONT_RECORD_EXPORT(serverFront, ServerFindNext, ServerRecord)

ZV_EXTERN_C int ServerGet(ServerRecord* record) { return forwardWithTrace("ServerGet", record, "[%s]"); }

ZV_EXTERN_C int ServerFindFirst(ServerRecord* record) {
  return forwardWithTrace("ServerFindFirst", record, "sending: %s\n");
}

// The console asks every server's status; there is nothing to look up.
ZV_EXTERN_C int ServerGetStatus(ServerRecord*) { return 1; }

ZV_FRONT_GET_LAST_ERROR_EXPORT(ServerGetLastError)
ZV_FRONT_SET_LOGGING_FUNCTION_EXPORT(serverFront)
ZV_FRONT_SET_CURRENT_HOST_EXPORT()
