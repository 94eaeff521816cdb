// The suite-wide message size bound.
#include "common/message_limits.h"

#include "common/registry_access.h"

uint64_t MaximumMessageBytes() {
  const uint32_t kilobytes = ReadRegistryDwordOr(ZV_ROOT_KEY, "Maximum Message Size", 102400);
  return kilobytes == 0 ? UINT64_MAX : static_cast<uint64_t>(kilobytes) * 1024;
}
