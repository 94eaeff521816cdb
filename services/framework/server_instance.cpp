// The server instance id.
#include "services/framework/server_instance.h"

#include <cstdio>

#include "platform/guid.h"

// Makes server instance ids, each a new GUID written as 32 upper-case hexadecimal digits.
char ServerInstance[33] = "";

int CreateServerInstanceID(char* buffer) {
  const zv::Guid g = zv::newGuid();
  // 8 + 4 + 4 + 16 digits and the terminator fill all 33 bytes.
  std::snprintf(buffer, 33, "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", g.data1, g.data2, g.data3, g.data4[0],
                g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return 0;
}
