#include "dns/result_text.h"

#include <cstring>

#include "common/ascii.h"

namespace zv::dns {

bool appendItem(std::string& text, std::string_view item, size_t limit) {
  const size_t added = text.empty() ? item.size() : item.size() + 1;
  if (text.size() + added > limit) return false;
  if (!text.empty()) text += ',';
  text.append(item);
  return true;
}

void copyOut(const std::string& text, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  const size_t length = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

bool sameDnsName(std::string_view a, std::string_view b) {
  if (!a.empty() && a.back() == '.') a.remove_suffix(1);
  if (!b.empty() && b.back() == '.') b.remove_suffix(1);
  return a.size() == b.size() && zv::ascii::equalNoCase(a.data(), b.data(), a.size());
}

}  // namespace zv::dns
