// GUIDs from getrandom in the version-4 layout.
#pragma once

#include <cstdint>
#include <string>

namespace zv {

struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

Guid newGuid();
// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in upper case, without braces.
std::string formatGuid(const Guid& g);

}  // namespace zv
