// Loading and freeing the POP3 service's provider libraries.
#include "services/pop/pop_providers.h"

#include <string>

#include "platform/loader.h"
#include "services/framework/service_access.h"
#include "services/pop/pop_settings.h"

namespace zv::pop {

using namespace zv::runtime;
using namespace zv::svc;

// Holds the provider handles, loads libraries from the application directory and releases them all
// in one call, clearing each handle after its unload so that a second release skips it.
void* POP3PostofficeProvider = nullptr;
void* POP3AccessProvider = nullptr;

AuthenticationProvider& POP3AuthenticationProvider() {
  static AuthenticationProvider provider = {};
  return provider;
}

void* LoadPOP3Library(const char* libraryName) {
  const std::string& folder = POP3Options().ApplicationDirectory;
  // Without a folder the name would become "\name", so nothing is tried.
  if (folder.empty()) return nullptr;
  return zv::loader::load(folder + "\\" + libraryName);
}

void ReleasePOP3Providers() {
  AuthenticationProvider_Free(&POP3AuthenticationProvider());
  if (POP3AccessProvider) {
    zv::loader::unload(POP3AccessProvider);
    POP3AccessProvider = nullptr;
  }
  if (POP3PostofficeProvider) {
    // The service-access check must let go of the handle before the library behind it is unloaded.
    ServiceAccess_SetPostofficeProvider(nullptr);
    zv::loader::unload(POP3PostofficeProvider);
    POP3PostofficeProvider = nullptr;
  }
  FreeNTLMSupport();
}

}  // namespace zv::pop
