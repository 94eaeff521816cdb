// Remote calls of the provider fronts.
#include "providers/interfaces/remote_call.h"

namespace zv::front {

int callRemote(const char* exportName, std::span<const RemoteArgument> arguments) {
  for (const auto& argument : arguments)
    if (argument.address == nullptr || argument.size == 0) return 0;
  int32_t result = 0;
  if (!exchangeRemoteCall(exportName, arguments, result)) return 0;
  return result;
}

bool exchangeRemoteCall(const char* /*exportName*/, std::span<const RemoteArgument> /*arguments*/,
                        int32_t& /*result*/) {
  return false;
}

void closeRemoteConnection() {}

}  // namespace zv::front
