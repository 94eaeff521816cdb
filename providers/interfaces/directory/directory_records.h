// The directory record: one published address in a postoffice's global
// address list. Byte-exact: the same bytes go to the backend and over the
// remote-administration wire. As a query an empty text and -1 mean "any".
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct DirectoryRecord {
  char DirectoryEntryID[256];     // 32 hex digits and an extension (".VCF", ".MAI")
  char DisplayName[256];
  char Account[128];              // the postoffice whose directory holds the entry
  int32_t EntryType;              // 0 for entries made by the entry functions
  char DirectoryLocatorID[2048];  // "<sink scheme>://<the sink's own path>"
  char MailAddress[1024];         // a bracketed connector address, "[SMTP:a@b]"
};

}  // extern "C"

static_assert(sizeof(DirectoryRecord) == 3716);
static_assert(offsetof(DirectoryRecord, DisplayName) == 256);
static_assert(offsetof(DirectoryRecord, Account) == 512);
static_assert(offsetof(DirectoryRecord, EntryType) == 640);
static_assert(offsetof(DirectoryRecord, DirectoryLocatorID) == 644);
static_assert(offsetof(DirectoryRecord, MailAddress) == 2692);
