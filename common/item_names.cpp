// Unique item file names: a new GUID as 32 upper-case hexadecimal digits and
// an extension (".MAI" for messages and queue items, ".VCF" for contacts).
#include <cstdio>

#include "common/item_names.h"
#include "common/win_compat.h"
#include "platform/guid.h"

namespace {

constexpr size_t kItemNameSize = 37;
constexpr uint32_t kErrorInsufficientBuffer = 122;

int newItemName(std::span<char> output, const char* extension) {
  if (output.size() < kItemNameSize) {
    if (!output.empty()) output[0] = '\0';
    return static_cast<int>(HResultFromWin32(kErrorInsufficientBuffer));
  }
  zv::Guid g = zv::newGuid();
  snprintf(output.data(), kItemNameSize, "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X%s", g.data1, g.data2, g.data3, g.data4[0],
           g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7], extension);
  return 0;  // S_OK: the generator cannot fail
}

}  // namespace

int NewMessageFileName(std::span<char> output) { return newItemName(output, ".MAI"); }

int NewContactFileName(std::span<char> output) { return newItemName(output, ".VCF"); }
