// Text fields of the fixed records that callers hand the store (folder,
// plain folder, command message and chunk records): zero-terminated 8-bit
// text inside a char array of fixed size. A field without its terminator is
// refused rather than read past its end, and a text that does not fit is
// either refused (paths and names, where a cut text would name something
// else) or cut (values that the record defines as cut).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zv::store {

// False when the field holds no terminator.
bool ReadRecordText(const char* field, size_t fieldSize, std::string& text);
// False (field emptied) when text and its terminator do not fit.
bool WriteRecordText(char* field, size_t fieldSize, std::string_view text);
// Cuts text to fieldSize - 1 characters.
void WriteRecordTextCut(char* field, size_t fieldSize, std::string_view text);

template <size_t N>
bool ReadRecordText(const char (&field)[N], std::string& text) {
  return ReadRecordText(field, N, text);
}
template <size_t N>
bool WriteRecordText(char (&field)[N], std::string_view text) {
  return WriteRecordText(field, N, text);
}
template <size_t N>
void WriteRecordTextCut(char (&field)[N], std::string_view text) {
  WriteRecordTextCut(field, N, text);
}

}  // namespace zv::store
