// The extensions' address check: an "@" after the first character, every
// character one of letters, digits and .@!#$&'*+-/=?^_`{|}~.
#pragma once

#include <string>

namespace zv::console::ext {

bool IsValidEmailAddress(const std::string& text);

}  // namespace zv::console::ext
