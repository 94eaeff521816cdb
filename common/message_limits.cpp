// The suite-wide message size bound.
#include "common/message_limits.h"

#include "common/settings/tables/root.h"

uint64_t MaximumMessageBytes() {
  const uint32_t kilobytes = zv::settings::readNumber(zv::settings::root::MaximumMessageSize);
  return kilobytes == 0 ? UINT64_MAX : static_cast<uint64_t>(kilobytes) * 1024;
}
