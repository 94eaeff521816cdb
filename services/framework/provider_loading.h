// Loading the authentication provider ZVAIAU and the optional NTLM library
// ZVNTLM from the application directory, by name. Either may be missing:
// logins then fail, and NTLM simply stays unavailable.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "services/runtime/ntlm_exchange.h"

namespace zv::svc {

struct AuthenticationProvider {
  int32_t AccountBindingMode;
  void* Module;  // ZVAIAU, null when not loaded
  char Path[1024];
};

struct NTLMLibrary {
  void* Module;  // ZVNTLM, null when not loaded
  zv::runtime::NTLM_UnPack_Type1_Function NTLM_UnPack_Type1;
  zv::runtime::NTLM_Generate_Type2_Function NTLM_Generate_Type2;
  zv::runtime::NTLM_UnPack_Type3_Function NTLM_UnPack_Type3;
  zv::runtime::CheckNTLMPassword_Function CheckNTLMPassword;
};

// Process-wide; the NTLM exchanges of the sessions use it.
extern NTLMLibrary NTLMSupport;

int AuthenticationProvider_Init(AuthenticationProvider* provider);
// 1 loaded, 0 not ("Unable to Load Authentication Provider" on the console).
int AuthenticationProvider_Load(AuthenticationProvider* provider);
void AuthenticationProvider_Free(AuthenticationProvider* provider);
// An export of the loaded provider, resolved at each use; null when missing.
void* AuthenticationProvider_Function(const AuthenticationProvider* provider, const char* exportName);

// Why a provider a service needs cannot serve it: "" when the library is
// loaded with its backend, else the reason (not loaded, or the front's own
// word on its missing backend).
std::string ProviderProblem(const char* fileName, void* module);
// The problems of several, joined by "; " ("" when none).
std::string ProviderProblems(std::initializer_list<std::pair<const char*, void*>> providers);

int IsNTLMEnabled();
// Always 1; loads the library when NTLM is enabled and it is not loaded yet.
int LoadNTLMSupport();
void FreeNTLMSupport();

}  // namespace zv::svc
