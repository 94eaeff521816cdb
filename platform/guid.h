// GUIDs from getrandom in the version-4 layout, and the random source they
// come from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zv {

struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

// The kernel's random bytes (its device when the call is missing).
void randomBytes(uint8_t* out, size_t size);

Guid newGuid();
// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in upper case, without braces.
std::string formatGuid(const Guid& g);

}  // namespace zv
