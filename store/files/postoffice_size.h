// GetPostofficeSize: the whole-mailbox sizes of a postoffice's mailboxes
// added up. The mailboxes are listed by the postoffice front ZVAIPO, loaded
// by name from the application directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "store/api/quota_size.h"

namespace zv::store {

// The mailbox record of ZVAIPO's MailboxFindFirst and MailboxFindNext. The
// store sits below the fronts and reaches ZVAIPO only by name, so it keeps
// its own copy of the exported layout.
struct ListedMailboxRecord {
  char Postoffice[128];
  char Mailbox[64];
  char RedirectAddress[512];
  int32_t RedirectStatus;
  int32_t Status;
  int32_t SizeLimit;
  int32_t Size;
};
static_assert(sizeof(ListedMailboxRecord) == 720);
static_assert(offsetof(ListedMailboxRecord, RedirectStatus) == 704);
static_assert(offsetof(ListedMailboxRecord, Size) == 716);

// Prints "<mailbox> : <size>" for each mailbox. KB; 0 when ZVAIPO cannot be used.
int64_t PostofficeSize(const std::string& mailRoot, const QuotaSettings& settings, const char* postoffice);

}  // namespace zv::store
