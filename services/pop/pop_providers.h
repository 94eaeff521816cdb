// The provider libraries the POP3 service keeps loaded from start to stop:
// the postoffice front ZVAIPO (may be missing; handed to the service-access
// check), the POP access front ZVAIPS and the authentication front ZVAIAU.
// Their exports are looked up by name at each call.
#pragma once

#include "services/framework/provider_loading.h"

namespace zv::pop {

// Handles, null when not loaded. Written at start and stop only.
extern void* POP3PostofficeProvider;
extern void* POP3AccessProvider;
zv::svc::AuthenticationProvider& POP3AuthenticationProvider();

// "<Application Directory>\<name>"; null when it cannot be loaded.
void* LoadPOP3Library(const char* libraryName);

// Frees ZVAIAU, ZVAIPS and ZVAIPO (and NTLM support) and clears the handles.
void ReleasePOP3Providers();

}  // namespace zv::pop
