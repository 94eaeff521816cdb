// Texts in fixed-width record fields: read up to the zero byte (never past
// the field's width), written cut to the width less one for the zero.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace zv::directory {

template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
  size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  return std::string_view(field, length);
}

template <size_t N>
void SetField(char (&field)[N], std::string_view text) {
  size_t length = std::min(text.size(), N - 1);
  std::memmove(field, text.data(), length);
  field[length] = '\0';
}

}  // namespace zv::directory
