// The remote administration client's selected host and its per-call
// decision: local work, the selected host (connection up, authenticated, the
// library loaded) or a host that cannot be used. Each library that links the
// common runtime keeps its own copy (hidden visibility), so every front
// selects its host on its own.
#include "common/remote_admin.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "common/remote_session.h"
#include "common/settings/tables/user_administration.h"
#include "platform/home.h"

namespace {

constexpr const char* kDefaultHostName = "Default";
constexpr const char* kLoopbackHost = "127.0.0.1";

bool sameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Sets the session up anew on a fresh connection: 1, or 2 when the host
// cannot be reached or refuses AUTH or LOAD.
int setUpSession(zv::remote_admin::Session& state, const std::string& libraryName) {
  if (!RemoteAdmin_Connect()) return REMOTE_ADMIN_UNREACHABLE;
  if (!RemoteAdmin_Authenticate(libraryName.c_str())) {
    RemoteAdmin_Close();
    state.connectedHost.clear();
    return REMOTE_ADMIN_UNREACHABLE;
  }
  state.lastFailure.clear();
  return REMOTE_ADMIN_REMOTE;
}

}  // namespace

namespace zv::remote_admin {

Session& session() {
  alignas(Session) static unsigned char storage[sizeof(Session)];
  static Session* state = new (storage) Session;
  return *state;
}

std::unique_lock<std::recursive_mutex> lockSession() { return std::unique_lock(session().lock); }

bool isDefaultHostForced(bool insideSuiteProgram) {
  if (insideSuiteProgram) return false;
  return zv::settings::readNumber(zv::settings::user_administration::ForceDefaultHost) != 0;
}

int open(std::string_view libraryName, bool insideSuiteProgram) {
  // The suite's own programs (services, the host's administration service)
  // always work on their own machine.
  if (insideSuiteProgram) return REMOTE_ADMIN_LOCAL;
  auto guard = lockSession();
  Session& state = session();
  if (state.currentHost.empty()) {
    if (!isDefaultHostForced(false)) {
      RemoteAdmin_Close();
      state.lastFailure.clear();
      return REMOTE_ADMIN_LOCAL;
    }
    state.currentHost.assign(kDefaultHostName);
  }
  if (state.currentHost.view() == kLoopbackHost) {
    state.lastFailure.clear();
    return REMOTE_ADMIN_LOCAL;
  }

  std::string library(libraryName);
  if (!sameNoCase(state.currentHost.view(), state.connectedHost.view()) ||
      !sameNoCase(state.loadedLibrary.view(), library)) {
    // An old connection that still answers is dropped without QUIT.
    if (state.connection.connected() && !RemoteAdmin_Ping()) RemoteAdmin_Quit();
    return setUpSession(state, library);
  }
  if (RemoteAdmin_Ping()) {
    state.lastFailure.clear();
    return REMOTE_ADMIN_REMOTE;
  }
  return setUpSession(state, library);
}

}  // namespace zv::remote_admin

int RemoteAdmin_SetCurrentHost(const char* host) {
  auto guard = zv::remote_admin::lockSession();
  // Cut to 1023 characters by the session's text.
  zv::remote_admin::session().currentHost.assign(host ? host : "");
  return 1;
}

const char* RemoteAdmin_CurrentHost() { return zv::remote_admin::session().currentHost.c_str(); }

int RemoteAdmin_IsDefaultHostForced() {
  return zv::remote_admin::isDefaultHostForced(zv::home::isSuiteProgram()) ? 1 : 0;
}

int RemoteAdmin_LastFailure(char* out, int size) {
  if (out == nullptr || size <= 0) return 0;
  auto guard = zv::remote_admin::lockSession();
  const std::string& text = zv::remote_admin::session().lastFailure;
  const size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
  return static_cast<int>(length);
}

int RemoteAdmin_Open(const char* libraryName) {
  return zv::remote_admin::open(libraryName ? libraryName : "", zv::home::isSuiteProgram());
}
