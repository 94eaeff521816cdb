// Reading and writing the fixed-width text fields of the records, and the
// two halves of a login name.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace zv::loginfront {

// The text of a field: up to its zero byte, never past its width.
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
  size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  return std::string_view(field, length);
}

// Copies text into a field; false (and the field unchanged) when it does not fit.
template <size_t N>
bool SetField(char (&field)[N], std::string_view text) {
  if (text.size() >= N) return false;
  std::memcpy(field, text.data(), text.size());
  std::memset(field + text.size(), 0, N - text.size());
  return true;
}

// The part of a login name before its first "@" (all of it without one),
// and the part after it (empty without one).
inline std::string_view UserPart(std::string_view userName) { return userName.substr(0, userName.find('@')); }
inline std::string_view DomainPart(std::string_view userName) {
  size_t at = userName.find('@');
  return at == std::string_view::npos ? std::string_view() : userName.substr(at + 1);
}

}  // namespace zv::loginfront
