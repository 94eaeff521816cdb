// The four registry exports of the system options front.
#include "providers/interfaces/system_options/remote_registry.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/program_run.h"
#include "common/registry_access.h"
#include "common/remote_admin.h"
#include "providers/interfaces/remote_call.h"

namespace zv::sysopt {
namespace {

using zv::front::RemoteMethod;
using zv::front::SentText;

constexpr size_t kOutLimit = kRegistryStringSize;
constexpr size_t kRemoteStringBuffer = 4096;

// Selects the host and asks where the call goes; the registry functions need
// no library loaded on the host.
struct RegistryRoute {
  explicit RegistryRoute(const char* host) : selected(RemoteAdmin_SetCurrentHost(host != nullptr ? host : "")),
                                             decision("") {}
  int selected;
  zv::front::RouteDecision decision;
};

// The program folder and the service user are set on the host by hand,
// never through the automation objects.
bool localOnly(const char* valueName) {
  return valueName != nullptr && zv::programs::IsLocalOnlySetting(valueName);
}

}  // namespace

int GetRemoteRegistryWord(const char* host, const char* keyPath, const char* valueName, uint32_t* value) {
  RegistryRoute route(host);
  switch (route.decision.route()) {
    case REMOTE_ADMIN_LOCAL:
      route.decision.release();
      if (keyPath == nullptr || keyPath[0] == '\0' || value == nullptr) return 0;
      return ReadRegistryDword(keyPath, valueName, value);
    case REMOTE_ADMIN_REMOTE: {
      if (value == nullptr) return 0;
      SentText key(keyPath), name(valueName);
      std::array arguments{key.argument(), name.argument(), zv::front::sentAndCopiedBack(value)};
      return zv::front::callRemote("GetRegistryWord", arguments, RemoteMethod::Setting);
    }
    default:
      return 0;
  }
}

int SetRemoteRegistryWord(const char* host, const char* keyPath, const char* valueName, uint32_t* value) {
  RegistryRoute route(host);
  switch (route.decision.route()) {
    case REMOTE_ADMIN_LOCAL:
      route.decision.release();
      if (value == nullptr || localOnly(valueName)) return 0;
      WriteRegistryDword(keyPath, valueName, *value);
      return 1;
    case REMOTE_ADMIN_REMOTE: {
      if (value == nullptr) return 0;
      SentText key(keyPath), name(valueName);
      std::array arguments{key.argument(), name.argument(), zv::front::sent(value)};
      return zv::front::callRemote("SetRegistryWord", arguments, RemoteMethod::Setting);
    }
    default:
      return 0;
  }
}

int GetRemoteRegistryString(const char* host, const char* keyPath, const char* valueName, std::span<char> out) {
  RegistryRoute route(host);
  switch (route.decision.route()) {
    case REMOTE_ADMIN_LOCAL:
      route.decision.release();
      if (out.data() == nullptr || out.empty()) return 0;
      return ReadRegistryString(keyPath, valueName, out);
    case REMOTE_ADMIN_REMOTE: {
      if (out.data() == nullptr || out.empty()) return 0;
      SentText key(keyPath), name(valueName);
      char received[kRemoteStringBuffer] = {};
      std::array arguments{key.argument(), name.argument(),
                           zv::front::sentAndCopiedBackBytes(received, sizeof received)};
      int32_t result = 0;
      if (!zv::front::exchangeRemoteCall("GetRegistryString", arguments, result, RemoteMethod::Setting)) return 0;
      size_t length = strnlen(received, std::min(out.size(), kOutLimit) - 1);
      memcpy(out.data(), received, length);
      out[length] = '\0';
      return result;
    }
    default:
      return 0;
  }
}

int SetRemoteRegistryString(const char* host, const char* keyPath, const char* valueName, const char* value) {
  RegistryRoute route(host);
  switch (route.decision.route()) {
    case REMOTE_ADMIN_LOCAL:
      route.decision.release();
      if (localOnly(valueName)) return 0;
      WriteRegistryString(keyPath, valueName, value);
      return 1;
    case REMOTE_ADMIN_REMOTE: {
      SentText key(keyPath), name(valueName), text(value);
      std::array arguments{key.argument(), name.argument(), text.argument()};
      return zv::front::callRemote("SetRegistryString", arguments, RemoteMethod::Setting);
    }
    default:
      return 0;
  }
}

}  // namespace zv::sysopt
