// The address map record: which mailbox, list or other address receives mail
// for an address of a postoffice. Byte-exact: the same bytes go to the
// backend and over the remote-administration wire.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct AddressMapRecord {
  char Account[1024];             // the postoffice the map belongs to
  char SourceAddress[1024];       // the mapped address, "[SMTP:a@b]"
  char DestinationAddress[1024];  // "[SF:<postoffice>/<mailbox>]" for a local mailbox
  char Scope[1024];               // stored and returned unchanged
  int32_t Status;                 // as a query only 2 filters; -5 in a find asks for the cache
};

}  // extern "C"

static_assert(sizeof(AddressMapRecord) == 4100);
static_assert(offsetof(AddressMapRecord, SourceAddress) == 1024);
static_assert(offsetof(AddressMapRecord, DestinationAddress) == 2048);
static_assert(offsetof(AddressMapRecord, Scope) == 3072);
static_assert(offsetof(AddressMapRecord, Status) == 4096);
