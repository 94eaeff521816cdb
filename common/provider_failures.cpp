// Reading a provider library's count of calls that got no answer.
#include "common/provider_failures.h"

#include <cstring>

#include "platform/loader.h"

namespace zv::providers {

int ProviderFailureCount(void* library, std::string* reason) {
  // Cleared first, so both early returns leave an empty reason, not a stale one.
  if (reason) reason->clear();
  if (!library) return 0;
  auto failures = reinterpret_cast<ProviderFailuresFunction>(zv::loader::symbol(library, kProviderFailuresExport));
  if (!failures) return 0;
  char text[512] = "";
  const int count = failures(text, static_cast<int>(sizeof text));
  // strnlen stops at the buffer's end, should the library fill all 512 bytes without a terminator.
  if (reason) reason->assign(text, strnlen(text, sizeof text));
  return count;
}

int CopyProviderFailure(int count, const std::string& text, char* out, int size) {
  if (out && size > 0) {
    // With size 8, a text of 7 bytes is copied whole and one of 8 is cut to 7, so out[length]
    // stays inside the buffer.
    const size_t length = text.size() < static_cast<size_t>(size) ? text.size() : static_cast<size_t>(size) - 1;
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
  }
  return count;
}

}  // namespace zv::providers
