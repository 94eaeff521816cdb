// The remote administration client's state and its per-call decision. Each
// library that links the common runtime keeps its own copy (hidden
// visibility), so every front selects its host on its own.
#include "common/remote_admin.h"

#include <cstdint>
#include <mutex>
#include <string>

#include "common/sysutil.h"
#include "platform/home.h"

namespace {

constexpr size_t kHostLimit = 1023;
constexpr const char* kAdministrationKey = ZV_ROOT_KEY "\\Administration";
constexpr const char* kDefaultHostName = "Default";
constexpr const char* kLoopbackHost = "127.0.0.1";

struct Session {
  std::mutex lock;  // calls of one library from several threads share this state
  std::string currentHost;
};

Session& session() {
  static Session state;
  return state;
}

// Working on a named host. The connection to a host's remote administration
// service is not available yet, so every such host is unreachable.
int openRemote(const std::string& /*host*/, std::string_view /*libraryName*/) { return REMOTE_ADMIN_UNREACHABLE; }

}  // namespace

namespace zv::remote_admin {

bool isDefaultHostForced(bool insideSuiteProgram) {
  if (insideSuiteProgram) return false;
  uint32_t forced = 0;
  return ReadRegistryDword(kAdministrationKey, "ForceDefaultHost", &forced) && forced != 0;
}

int open(std::string_view libraryName, bool insideSuiteProgram) {
  // The suite's own programs (services, the host's administration service)
  // always work on their own machine.
  if (insideSuiteProgram) return REMOTE_ADMIN_LOCAL;
  Session& state = session();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.currentHost.empty()) {
    if (!isDefaultHostForced(false)) return REMOTE_ADMIN_LOCAL;
    state.currentHost = kDefaultHostName;
  }
  if (state.currentHost == kLoopbackHost) return REMOTE_ADMIN_LOCAL;
  return openRemote(state.currentHost, libraryName);
}

}  // namespace zv::remote_admin

int RemoteAdmin_SetCurrentHost(const char* host) {
  Session& state = session();
  std::lock_guard<std::mutex> guard(state.lock);
  state.currentHost = host ? host : "";
  if (state.currentHost.size() > kHostLimit) state.currentHost.resize(kHostLimit);
  return 1;
}

const char* RemoteAdmin_CurrentHost() { return session().currentHost.c_str(); }

int RemoteAdmin_IsDefaultHostForced() {
  return zv::remote_admin::isDefaultHostForced(zv::home::isSuiteProgram()) ? 1 : 0;
}

int RemoteAdmin_Open(const char* libraryName) {
  return zv::remote_admin::open(libraryName ? libraryName : "", zv::home::isSuiteProgram());
}
