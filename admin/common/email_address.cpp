// The extensions' address check.
#include "admin/common/email_address.h"

namespace zv::console::ext {

bool IsValidEmailAddress(const std::string& text) {
  static const std::string allowed =
      ".@!#$&'*+-/0123456789=?ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`abcdefghijklmnopqrstuvwxyz{|}~";
  const size_t at = text.find('@');
  if (at == std::string::npos || at == 0) return false;
  return text.find_first_not_of(allowed) == std::string::npos;
}

}  // namespace zv::console::ext
