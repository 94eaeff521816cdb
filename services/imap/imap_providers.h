// The provider libraries the IMAP service keeps loaded from start to stop:
// the postoffice front ZVAIPO (handed to the service-access check) and the
// authentication front ZVAIAU. Each may be missing; the operations that need
// it then fail. The message store is linked in, not loaded: one copy of it
// keeps the process's one index cache.
#pragma once

#include "services/framework/provider_loading.h"

namespace zv::imap {

// Handles, null when not loaded. Written at start and stop only.
extern void* PostofficeProvider;

// The authentication front (ZVAIAU) and the "Account Binding Mode": the
// service context's (imap_context.h).
zv::svc::AuthenticationProvider& IMAPAuthenticationProvider();

// Loads ZVAIPO from the application directory (ReadIMAPOptions).
void LoadStoreAndPostofficeProviders();

// Unloads every provider library (postoffice, authentication, NTLM) and
// clears the handles; the stop routine calls it only once no session runs
// any more. Returns 1.
int ReleaseProviders();

}  // namespace zv::imap
