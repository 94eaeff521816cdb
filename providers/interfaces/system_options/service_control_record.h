// The record of the service control exports: one of the suite's services,
// its display name and its current state. Byte-exact: the same 516 bytes go
// over the remote-administration wire.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct ServiceRecord {
  char ServiceName[256];  // the short name the service manager knows
  char DisplayName[256];  // from the service's registration
  int32_t Status;         // 1 stopped, 2 start pending, 3 stop pending, 4 running,
                          // 5 continue pending, 6 pause pending, 7 paused
};

}  // extern "C"

static_assert(sizeof(ServiceRecord) == 516);
static_assert(offsetof(ServiceRecord, ServiceName) == 0);
static_assert(offsetof(ServiceRecord, DisplayName) == 256);
static_assert(offsetof(ServiceRecord, Status) == 512);
