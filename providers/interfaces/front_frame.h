// The state every provider front keeps for its process: which front it is
// (own file name, area key, display name) and the backend library that the
// registry names for its area. Loading reads `Application Directory`, the
// area's `Current Provider` and that provider's `Provider DLL`, and loads
// <application directory>/<Provider DLL>; a step that fails is reported as the
// front's row of load_failure.h says and leaves the front loaded without a
// backend, so that every forwarded call returns 0 and counts as failed.
#pragma once

#include "platform/loader.h"

namespace zv::front {

struct FrontDescription {
  const char* ownFileName;  // in capitals with extension, e.g. "ZVAIPO.DLL"
  const char* areaKey;      // full path under HKEY_LOCAL_MACHINE
  const char* displayName;  // names the library in its events
  // Some fronts drop their remote-administration connection when unloaded.
  bool closesRemoteConnectionOnUnload;
};

class Front {
 public:
  // constexpr so that a front object needs no dynamic initialisation: the
  // library constructor that loads the backend may run before the dynamic
  // initialisers of the other objects linked into the library, so neither
  // the front nor the runtime it calls while loading may rely on them.
  constexpr explicit Front(const FrontDescription& description) : description_(&description) {}
  Front(const Front&) = delete;
  Front& operator=(const Front&) = delete;

  // At library load; a second call while a backend is loaded does nothing.
  void load() noexcept;
  // At library unload: frees the backend.
  void unload() noexcept;

  const FrontDescription& description() const { return *description_; }
  zv::loader::LibraryHandle backend() const { return backend_; }
  // The backend's export of that name, looked up afresh at every call so a
  // backend without it simply makes the call fail; nullptr without backend.
  void* backendExport(const char* exportName) const;
  // A call of this thread that got no answer from the configuration store
  // (no backend, a backend without the export, an unreachable host).
  void noteFailure(const char* exportName, const char* why = nullptr) const noexcept;
  // The ProviderFailures export (common/provider_failures.h): this thread's
  // failed calls, those its backend counted, and 1 while no backend is
  // loaded; the newest reason in text.
  int failures(char* text, int size) const noexcept;
  // Where a call goes now: REMOTE_ADMIN_LOCAL, _REMOTE or _UNREACHABLE
  // (RemoteAdmin_Open with the front's own file name). It does not hold the
  // session lock afterwards: an export that goes on to a remote call uses
  // RouteDecision (remote_call.h) instead.
  int route() const;

 private:
  void loadBackend();

  const FrontDescription* description_;
  zv::loader::LibraryHandle backend_ = nullptr;
  // Why no backend is loaded, when none is.
  char loadFailure_[512] = {};
};

}  // namespace zv::front
