// The record of the server provider: one mail server that the administration
// console manages. Byte-exact: the same bytes go to the backend and over the
// remote-administration wire.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct ServerRecord {
  char DisplayName[32];
  int32_t Port;  // the console writes -1 when it adds a server
  char Address[1024];
  int32_t Status;  // 1 for a server the console has added; -1 in a query: any
};

}  // extern "C"

static_assert(sizeof(ServerRecord) == 1064);
static_assert(offsetof(ServerRecord, Port) == 32);
static_assert(offsetof(ServerRecord, Address) == 36);
static_assert(offsetof(ServerRecord, Status) == 1060);
