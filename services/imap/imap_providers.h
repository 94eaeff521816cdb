// The provider libraries the IMAP service keeps loaded from start to stop:
// the postoffice front ZVAIPO (handed to the service-access check) and the
// authentication front ZVAIAU. Each may be missing; the operations that need
// it then fail. The message store is linked in, not loaded: one copy of it
// keeps the process's one index cache.
#pragma once

#include "services/framework/provider_loading.h"

// Handles, null when not loaded. Written at start and stop only.
extern void* PostofficeProvider;

// The authentication front (ZVAIAU) and the "Account Binding Mode".
AuthenticationProvider& IMAPAuthenticationProvider();

// Loads ZVAIPO from the application directory (ReadIMAPOptions).
void LoadStoreAndPostofficeProviders();

// Lets go of every provider library (postoffice, authentication,
// NTLM): each handle is cleared exactly once, so no call reaches a library
// after the service stopped. The libraries stay mapped until the process
// ends: each keeps its own copy of the runtime, whose caches are only ever
// released by the process's end, and a session thread that is still ending
// may be inside one of them. Returns 1.
int ReleaseProviders();
