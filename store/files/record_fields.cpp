// Text fields of the store's fixed records.
#include "store/files/record_fields.h"

#include <algorithm>
#include <cstring>

namespace zv::store {

bool ReadRecordText(const char* field, size_t fieldSize, std::string& text) {
  text.clear();
  if (!field || fieldSize == 0) return false;
  size_t length = strnlen(field, fieldSize);
  // strnlen returns the full size when it finds no terminator. In a 4-byte field "abc" is
  // accepted, while four characters filling it are refused.
  if (length == fieldSize) return false;
  text.assign(field, length);
  return true;
}

bool WriteRecordText(char* field, size_t fieldSize, std::string_view text) {
  if (!field || fieldSize == 0) return false;
  // The terminator needs a byte of its own, so "Inbox" takes a field of at least 6. An embedded
  // zero is refused because readers would stop there and see a shorter name.
  if (text.size() >= fieldSize || text.find('\0') != std::string_view::npos) {
    field[0] = '\0';
    return false;
  }
  memcpy(field, text.data(), text.size());
  field[text.size()] = '\0';
  return true;
}

void WriteRecordTextCut(char* field, size_t fieldSize, std::string_view text) {
  if (!field || fieldSize == 0) return;
  size_t length = std::min(text.size(), fieldSize - 1);
  memcpy(field, text.data(), length);
  field[length] = '\0';
}

}  // namespace zv::store
