// Loading and freeing the IMAP service's provider libraries.
#include "services/imap/imap_providers.h"

#include <string>

#include "platform/loader.h"
#include "platform/paths.h"
#include "services/runtime/framework_output.h"
#include "services/framework/service_access.h"
#include "services/imap/imap_context.h"
#include "services/imap/imap_logs.h"
#include "services/imap/imap_settings.h"

using namespace zv::runtime;
using namespace zv::svc;

namespace zv::imap {

void* PostofficeProvider = nullptr;

AuthenticationProvider& IMAPAuthenticationProvider() { return IMAPContext().service.authentication(); }

namespace {

void* loadFromApplicationDirectory(const char* libraryName) {
  const char* folder = IMAPOptions().ApplicationDirectory.c_str();
  if (!folder[0]) return nullptr;
  return zv::loader::load(std::string(folder) + "\\" + libraryName);
}

}  // namespace

void LoadStoreAndPostofficeProviders() {
  PostofficeProvider = loadFromApplicationDirectory("ZVAIPO.DLL");
  ServiceAccess_SetPostofficeProvider(PostofficeProvider);
  if (PostofficeProvider)
    ConsolePrint("Loaded Postoffice Configuration Provider\n");
  else
    ConsolePrint("Unable to Postoffice Configuration Provider\n");
}

int ReleaseProviders() {
  ServiceAccess_SetPostofficeProvider(nullptr);
  if (PostofficeProvider) zv::loader::unload(PostofficeProvider);
  PostofficeProvider = nullptr;
  AuthenticationProvider_Free(&IMAPAuthenticationProvider());
  FreeNTLMSupport();
  return 1;
}

}  // namespace zv::imap
