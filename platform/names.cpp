// The one check for names that become path components: nothing that could
// name a parent, a separator or an unprintable byte passes.
#include "platform/names.h"

namespace zv::names {

bool isValidComponent(std::string_view name, bool allowEmpty) {
  if (name.empty()) return allowEmpty;
  if (name == "." || name == "..") return false;
  for (char ch : name) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool isValidRelativePath(std::string_view path) {
  if (path.empty()) return false;
  size_t start = 0;
  for (;;) {
    size_t end = path.find_first_of("/\\", start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!isValidComponent(part)) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace zv::names
