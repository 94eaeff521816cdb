// What a protocol service's handlers work from, built once by the framework
// at the service's start and handed to them: the service's settings (its
// table's values read at start, and the few read again at each use through
// their declarations), its debug log, and the provider libraries it keeps
// loaded from start to stop. One form of what every service needs of them:
// the debug mode, the connection bound, a formatted debug line, the login
// looked up by name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/settings/setting.h"
#include "services/framework/login_brakes.h"
#include "services/framework/login_query.h"
#include "services/framework/provider_loading.h"

namespace zv::svc {

class ServiceContext {
 public:
  // The declarations of the values read at each use, from the service's table.
  struct Declarations {
    // The service's key: the listener values every service's table includes
    // (login brakes, monitoring bindings) are read there.
    std::string_view key{};
    const zv::settings::Setting* debugEnabled = nullptr;         // `Debug Enabled`
    const zv::settings::Setting* limitReceiveThreads = nullptr;  // `Limit Receive Threads`
    const zv::settings::Setting* maximumRecvThreads = nullptr;   // `Maximum Recv Threads`
  };
  using DebugWriter = void (*)(const char* text);

  ServiceContext(Declarations declarations, DebugWriter debugWriter);
  ServiceContext(const ServiceContext&) = delete;
  ServiceContext& operator=(const ServiceContext&) = delete;
  ~ServiceContext();

  // The debug log's mode now (0 off, 1 file, 2 console, 3 debugger output,
  // 5 into the activity log).
  uint32_t debugMode() const;
  uint32_t maximumRecvThreads() const;
  // The connections served at once: Maximum Recv Threads while Limit
  // Receive Threads is 1, else 0 (no bound).
  uint32_t connectionBound() const;

  // The debug log's writer, once the service's logs are configured.
  void setDebugWriter(DebugWriter debugWriter) { debugWriter_ = debugWriter; }
  // The login brakes and the monitoring agent's addresses, read at the
  // service's key at each call.
  PreLoginLimits preLoginLimits() const;
  FailedLoginDelays failedLoginDelays() const;
  std::string monitoringBindings() const;

  // A debug line through the service's writer (texts carry their own line
  // end); the formatted one takes at most 4095 bytes.
  void debug(const char* text) const;
  void debugFormat(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  // The authentication front ZVAIAU, loaded by loadAuthentication.
  AuthenticationProvider& authentication() { return authentication_; }
  const AuthenticationProvider& authentication() const { return authentication_; }
  // 1 loaded, 0 not.
  int loadAuthentication();
  // "<folder>\<name>", kept until release(); null when it cannot be loaded
  // (or folder is empty).
  void* loadLibrary(const std::string& folder, const char* name);
  // Frees the libraries (the last loaded first), the authentication front
  // and NTLM support.
  void release();

  // The login of key looked up by name with the password the client gave or
  // none: LOGIN_ACCEPTED with the stored password and the login's
  // postoffice in answer, else what the front answered.
  int lookupLogin(const std::string& key, const char* password, LoginAnswer& answer) const;

 private:
  Declarations declarations_;
  std::string key_;
  DebugWriter debugWriter_;
  AuthenticationProvider authentication_{};
  std::vector<void*> libraries_;
};

}  // namespace zv::svc
