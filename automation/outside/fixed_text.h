// Texts of the outside classes in the fronts' fixed fields: Windows-1252,
// ended by a NUL, the rest of the field zero. A text that does not fit with
// its NUL is refused, so a call never sends a cut name.
#pragma once

#include <cstring>
#include <string>

#include "automation/host_binding.h"

namespace zv::automation::outside {

inline bool putFixedText(char* field, size_t width, const std::string& utf8) {
  std::string text = toRecordText(utf8);
  if (text.size() >= width) return false;
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), text.size());
  return true;
}
template <size_t N>
bool putFixedText(char (&field)[N], const std::string& utf8) {
  return putFixedText(field, N, utf8);
}

template <size_t N>
std::string fixedText(const char (&field)[N]) {
  return fromRecordText(std::string(field, strnlen(field, N)));
}

}  // namespace zv::automation::outside
