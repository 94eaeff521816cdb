// Loading the authentication provider and the NTLM library.
#include "services/framework/provider_loading.h"

#include <cstdio>
#include <cstring>

#include "common/provider_failures.h"
#include "common/settings/tables/authentication.h"
#include "common/settings/tables/root.h"
#include "platform/loader.h"
#include "services/runtime/framework_output.h"

namespace zv::svc {

using namespace zv::runtime;


// Loads two libraries from the application directory and looks up their exports by name. The
// authentication provider lives in a record its caller owns and passes to Init, Load, Function and
// Free in that order; the NTLM library lives in this one process-wide record. ProviderProblem and
// ProviderProblems turn a missing module or a reported backend failure into text for the caller.
NTLMLibrary NTLMSupport = {};

// Must run before the other calls: the null Module is what lets Free and Function be called on a
// provider that never loaded.
int AuthenticationProvider_Init(AuthenticationProvider* provider) {
  provider->Module = nullptr;
  provider->AccountBindingMode = 0;
  provider->Path[0] = '\0';
  return 1;
}

int AuthenticationProvider_Load(AuthenticationProvider* provider) {
  const std::string applicationDirectory = zv::settings::readText(zv::settings::root::ApplicationDirectory);
  // A path cut to the field would name another file: such a directory loads nothing.
  int length = std::snprintf(provider->Path, sizeof provider->Path, "%s\\%s", applicationDirectory.c_str(), "ZVAIAU.DLL");
  // snprintf returns the length the whole path needs. The file name and its backslash take 11
  // characters, so a directory of 1012 gives 1023 and fits, while one of 1013 gives 1024 and is
  // refused.
  bool fits = length > 0 && static_cast<size_t>(length) < sizeof provider->Path;
  provider->Module = !applicationDirectory.empty() && fits ? zv::loader::load(provider->Path) : nullptr;
  if (!provider->Module) {
    ConsolePrint("Unable to Load Authentication Provider\n");
    return 0;
  }
  return 1;
}

void AuthenticationProvider_Free(AuthenticationProvider* provider) {
  // Function pointers fetched from the provider earlier are invalid from here on. Clearing Module
  // makes a second call do nothing.
  if (provider->Module) zv::loader::unload(provider->Module);
  provider->Module = nullptr;
}

void* AuthenticationProvider_Function(const AuthenticationProvider* provider, const char* exportName) {
  return provider->Module ? zv::loader::symbol(provider->Module, exportName) : nullptr;
}

std::string ProviderProblem(const char* fileName, void* module) {
  if (!module) return std::string(fileName) + " is not loaded";
  std::string reason;
  // The count decides, and the reason is only wording: a failure without a reason still yields a
  // non-empty text, since an empty one means the provider can serve.
  if (zv::providers::ProviderFailureCount(module, &reason) > 0)
    return reason.empty() ? std::string(fileName) + " has no backend" : reason;
  return {};
}

std::string ProviderProblems(std::initializer_list<std::pair<const char*, void*>> providers) {
  std::string problems;
  for (const auto& [fileName, module] : providers) {
    const std::string problem = ProviderProblem(fileName, module);
    if (!problem.empty()) problems += (problems.empty() ? "" : "; ") + problem;
  }
  return problems;
}

int IsNTLMEnabled() {
  return static_cast<int>(zv::settings::readNumber(zv::settings::authentication::NTLMEnabled));
}

int LoadNTLMSupport() {
  // A library already in place is kept, so repeated calls load it once and the single unload in
  // FreeNTLMSupport matches. Since failures return 1 too, NTLMSupport.Module is what tells whether
  // NTLM is available.
  if (NTLMSupport.Module || !IsNTLMEnabled()) return 1;
  const std::string applicationDirectory = zv::settings::readText(zv::settings::root::ApplicationDirectory);
  if (applicationDirectory.empty()) return 1;
  char path[1100];
  std::snprintf(path, sizeof path, "%s\\ZVNTLM.DLL", applicationDirectory.c_str());
  void* module = zv::loader::load(path);
  if (!module) return 1;
  // Filled in a local record and copied to NTLMSupport only when complete, so a non-null Module
  // there means that all four entry points are set.
  NTLMLibrary library = {};
  library.Module = module;
  library.NTLM_UnPack_Type1 =
      reinterpret_cast<NTLM_UnPack_Type1_Function>(zv::loader::symbol(module, "NTLM_UnPack_Type1"));
  library.NTLM_Generate_Type2 =
      reinterpret_cast<NTLM_Generate_Type2_Function>(zv::loader::symbol(module, "NTLM_Generate_Type2"));
  library.NTLM_UnPack_Type3 =
      reinterpret_cast<NTLM_UnPack_Type3_Function>(zv::loader::symbol(module, "NTLM_UnPack_Type3"));
  library.CheckNTLMPassword =
      reinterpret_cast<CheckNTLMPassword_Function>(zv::loader::symbol(module, "CheckNTLMPassword"));
  // A library without all four entry points cannot carry an exchange.
  if (!library.NTLM_UnPack_Type1 || !library.NTLM_Generate_Type2 || !library.NTLM_UnPack_Type3 ||
      !library.CheckNTLMPassword) {
    zv::loader::unload(module);
    return 1;
  }
  NTLMSupport = library;
  ConsolePrint("NTLM Support Loaded\n");
  return 1;
}

void FreeNTLMSupport() {
  // Unloads before the record is zeroed, as the handle is read from it; zeroing also drops the
  // entry points, which now lead nowhere.
  if (NTLMSupport.Module) zv::loader::unload(NTLMSupport.Module);
  NTLMSupport = NTLMLibrary{};
}

}  // namespace zv::svc
