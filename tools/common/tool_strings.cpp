// Fields of texts.
#include "tools/common/tool_strings.h"

namespace zv::tools {

namespace {
constexpr int kMaxFields = 50;
}

std::string getField(std::string_view text, std::string_view delimiter, int n) {
  if (n < 1 || text.empty()) return {};
  if (delimiter.empty()) return n == 1 ? std::string(text) : std::string();
  size_t start = 0;
  for (int field = 1;; ++field) {
    size_t end = text.find(delimiter, start);
    if (end == std::string_view::npos) return field == n ? std::string(text.substr(start)) : std::string();
    if (field == n) return std::string(text.substr(start, end - start));
    start = end + delimiter.size();
  }
}

int countFields(std::string_view text, std::string_view delimiter) {
  if (text.empty() || delimiter.empty()) return 1;
  int count = 1;
  for (size_t at = text.find(delimiter); at != std::string_view::npos && count < kMaxFields;
       at = text.find(delimiter, at + delimiter.size()))
    ++count;
  return count;
}

std::string nullTerminate(std::string_view text) {
  std::string out(text);
  out.push_back('\0');
  return out;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && upper(a) == upper(b); }

std::string trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace zv::tools
