// The remote half of the store exports: one EXEC request per call.
#include "store/frame/host_forwarding.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <span>

#include "common/remote_admin.h"
#include "common/remote_requests.h"

namespace zv::store {

int ForwardStoreCall(const char* exportName, std::initializer_list<ForwardedRecord> records) {
  auto guard = zv::remote_admin::lockSession();
  std::unique_ptr<char[]> request(new (std::nothrow) char[kRemoteAdminBufferSize]);
  std::unique_ptr<char[]> reply(new (std::nothrow) char[kRemoteAdminBufferSize]);
  if (!exportName || !request || !reply) return 0;
  std::span<char> requestText(request.get(), kRemoteAdminBufferSize);
  if (!RemoteAdmin_BuildExecRequest(requestText, exportName)) return 0;
  int number = 1;
  for (const ForwardedRecord& record : records) {
    if (!record.bytes || record.size == 0 || record.size > INT_MAX) return 0;
    if (!RemoteAdmin_AddParameter(requestText, number++, record.bytes, static_cast<int>(record.size))) return 0;
  }
  reply[0] = '\0';
  if (!RemoteAdmin_Exchange(request.get(), reply.get(), kRemoteAdminBufferSize)) return 0;
  int32_t result = 0;
  RemoteAdmin_GetParameter(reply.get(), 0, &result, sizeof result);
  number = 1;
  for (const ForwardedRecord& record : records) {
    if (record.copiedBack)
      RemoteAdmin_GetParameter(reply.get(), number, record.bytes, static_cast<int>(record.size));
    ++number;
  }
  return result;
}

bool DecideStoreCall(const char* exportName, std::initializer_list<ForwardedRecord> records, int& result) {
  auto guard = zv::remote_admin::lockSession();
  if (RemoteAdmin_Open(kStoreLibraryFileName) == REMOTE_ADMIN_LOCAL) return true;
  // An unreachable host is tried as well: the exchange then fails and gives 0.
  result = ForwardStoreCall(exportName, records);
  return false;
}

}  // namespace zv::store
