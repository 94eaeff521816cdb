// The record of the system options: one option of the system, a postoffice
// or a mailbox. Byte-exact: the same 3076 bytes go to the backend and over
// the remote-administration wire.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct SystemOptionRecord {
  int32_t Scope;         // 0 system, 1 postoffice, 2 mailbox; others count as 0
  char Query[1024];      // option set; postoffice; "postoffice/mailbox"
  char ValueName[1024];  // the option's name within the set
  char Value[1024];      // at most 1023 characters; empty when not found
};

}  // extern "C"

static_assert(sizeof(SystemOptionRecord) == 3076);
static_assert(offsetof(SystemOptionRecord, Scope) == 0);
static_assert(offsetof(SystemOptionRecord, Query) == 4);
static_assert(offsetof(SystemOptionRecord, ValueName) == 1028);
static_assert(offsetof(SystemOptionRecord, Value) == 2052);
