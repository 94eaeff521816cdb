// The server instance id.
#include "services/runtime/server_instance.h"

#include <cstdio>

#include "common/win_compat.h"
#include "platform/guid.h"

namespace zv::runtime {

// Turns a new GUID into a 33-byte text id; ServerInstance stays empty until a caller fills it.
char ServerInstance[33] = "";

int CreateServerInstanceID(std::span<char> buffer) {
  if (buffer.size() < 33) {
    if (!buffer.empty()) buffer[0] = '\0';
    return static_cast<int>(HResultFromWin32(122));
  }
  const zv::Guid g = zv::newGuid();
  // The widths add up to 8 + 4 + 4 + 8 * 2 = 32 digits, without hyphens, plus the NUL.
  std::snprintf(buffer.data(), 33, "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", g.data1, g.data2, g.data3, g.data4[0],
                g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return 0;
}

}  // namespace zv::runtime
