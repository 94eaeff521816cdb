// The record of the POP access provider: one rule that lets POP3 clients in
// or keeps them out by their address. Laid out like the SMTP access rule.
// Byte-exact: the same bytes go to the backend and over the wire.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct POPAccessRecord {
  int32_t Mode;           // 0 the access list, any other value the deny list
  char AddressMask[512];  // octets may be "*"; in a find, the client's address
  int32_t Status;         // -1 in a query: any
  char Account[128];      // owner of the rule: a postoffice or the system
  char AccessRight[64];
};

}  // extern "C"

static_assert(sizeof(POPAccessRecord) == 712);
static_assert(offsetof(POPAccessRecord, AddressMask) == 4);
static_assert(offsetof(POPAccessRecord, Status) == 516);
static_assert(offsetof(POPAccessRecord, Account) == 520);
static_assert(offsetof(POPAccessRecord, AccessRight) == 648);
