// Remote calls of the provider fronts: one EXEC (or SETTING) request with the
// arguments as parameters 1..n, one reply with the result as parameter 0 and
// the copied-back arguments under their numbers. The library's session lock
// is held from the route decision through the exchange.
#include "providers/interfaces/remote_call.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "common/remote_admin.h"
#include "common/remote_requests.h"

namespace zv::front {

SentText::SentText(const char* text) : bytes_(text != nullptr ? text : "") { bytes_.append(2, '\0'); }

RouteDecision::RouteDecision(const char* libraryName)
    : lock_(zv::remote_admin::lockSession()), route_(RemoteAdmin_Open(libraryName != nullptr ? libraryName : "")) {}

void RouteDecision::release() {
  if (lock_.owns_lock()) lock_.unlock();
}

int callRemote(const char* name, std::span<const RemoteArgument> arguments, RemoteMethod method) {
  if (name == nullptr) return 0;
  for (const auto& argument : arguments)
    if (argument.address == nullptr || argument.size == 0 || argument.size > INT_MAX) return 0;
  int32_t result = 0;
  if (!exchangeRemoteCall(name, arguments, result, method)) return 0;
  return result;
}

bool exchangeRemoteCall(const char* name, std::span<const RemoteArgument> arguments, int32_t& result,
                        RemoteMethod method) {
  if (name == nullptr) return false;
  auto guard = zv::remote_admin::lockSession();
  std::unique_ptr<char[]> request(new (std::nothrow) char[kRemoteAdminBufferSize]);
  std::unique_ptr<char[]> reply(new (std::nothrow) char[kRemoteAdminBufferSize]);
  if (!request || !reply) return false;
  std::span<char> requestText(request.get(), kRemoteAdminBufferSize);

  int built = method == RemoteMethod::Setting ? RemoteAdmin_BuildSettingRequest(requestText, name)
                                              : RemoteAdmin_BuildExecRequest(requestText, name);
  if (!built) return false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const RemoteArgument& argument = arguments[i];
    if (argument.address == nullptr || argument.size > INT_MAX) return false;
    if (!RemoteAdmin_AddParameter(requestText, static_cast<int>(i + 1), argument.address,
                                  static_cast<int>(argument.size)))
      return false;
  }
  if (!RemoteAdmin_Exchange(request.get(), reply.get(), kRemoteAdminBufferSize)) return false;

  int32_t answer = 0;
  RemoteAdmin_GetParameter(reply.get(), 0, &answer, sizeof answer);
  result = answer;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const RemoteArgument& argument = arguments[i];
    if (argument.copiedBack)
      RemoteAdmin_GetParameter(reply.get(), static_cast<int>(i + 1), argument.address,
                               static_cast<int>(argument.size));
  }
  return true;
}

void closeRemoteConnection() { RemoteAdmin_Close(); }

}  // namespace zv::front
