// Record fields and table columns.
#include "providers/tab/potd/po_fields.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/tokens.h"
#include "platform/names.h"

namespace zv::potd {

void CopyToField(char* field, size_t width, std::string_view text) {
  if (width == 0) return;
  size_t length = std::min(text.size(), width - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

std::optional<std::string> Column(const std::string& line, int n) {
  std::string output(line.size() + 1, '\0');
  if (!GetToken(line.c_str(), "\t", n, output)) return std::nullopt;
  output.resize(std::strlen(output.c_str()));
  return output;
}

void FillNumber(int32_t& field, const std::string& line, int n) {
  if (auto text = Column(line, n)) field = ParseNumber(*text);
}

int32_t ParseNumber(std::string_view text) {
  std::string copy(text);
  long long value = std::strtoll(copy.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

std::string NumberText(int32_t value) { return std::to_string(value); }

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

bool KeyMatches(std::string_view key, std::string_view column) { return key.empty() || SameText(key, column); }

bool IsColumnText(std::string_view text) { return text.find_first_of("\t\r\n") == std::string_view::npos; }

bool IsPathName(std::string_view name, bool allowEmpty) {
  if (name.empty()) return allowEmpty;
  return zv::names::isValidComponent(name, allowEmpty);
}

}  // namespace zv::potd
