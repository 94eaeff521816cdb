// Whether a mailbox may use a service ("IMAP", "POP", ...): the postoffice
// must exist and be enabled (when the service has the postoffice provider
// loaded), and with "Check Service Access" on, the postoffice's and then the
// mailbox's option named after the service tag decide.
#pragma once

#include <cstdint>

namespace zv::svc {

// The service's ZVAIPO handle (null: the postoffice test is skipped). The
// service sets it when it loads and clears it when it frees the provider.
void ServiceAccess_SetPostofficeProvider(void* postofficeProvider);

// Non-zero allowed, 0 denied. mailbox may be null.
int CheckServiceAccess(const char* postoffice, const char* mailbox, const char* serviceTag);

// The same with the provider handle given.
int CheckServiceAccessWith(void* postofficeProvider, const char* postoffice, const char* mailbox,
                           const char* serviceTag);

// Whether a message of bytes still fits the mailbox's quota (its record's
// size and limit from the postoffice provider, as delivery checks it). True
// when the mailbox has no limit (0 or less) or the provider cannot tell.
bool MailboxHasRoomFor(const char* postoffice, const char* mailbox, uint64_t bytes);

}  // namespace zv::svc
