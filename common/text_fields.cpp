// Fields of texts.
#include "common/text_fields.h"

namespace zv::text {

namespace {
// Limits countFields only; getField still reaches fields beyond this number.
constexpr int kMaxFields = 50;
}

std::string getField(std::string_view text, std::string_view delimiter, int n) {
  if (n < 1 || text.empty()) return {};
  // Searching for an empty delimiter would match at once and make field 1 empty instead of the
  // whole text.
  if (delimiter.empty()) return n == 1 ? std::string(text) : std::string();
  size_t start = 0;
  for (int field = 1;; ++field) {
    size_t end = text.find(delimiter, start);
    // The rest of the text is the last field, so any higher n ends here with an empty result.
    if (end == std::string_view::npos) return field == n ? std::string(text.substr(start)) : std::string();
    if (field == n) return std::string(text.substr(start, end - start));
    start = end + delimiter.size();
  }
}

int countFields(std::string_view text, std::string_view delimiter) {
  // An empty delimiter would match again at the same place until the limit was reached.
  if (text.empty() || delimiter.empty()) return 1;
  int count = 1;
  for (size_t at = text.find(delimiter); at != std::string_view::npos && count < kMaxFields;
       at = text.find(delimiter, at + delimiter.size()))
    ++count;
  return count;
}

std::string getTextBetween(std::string_view text, std::string_view start, std::string_view end) {
  size_t from = text.find(start);
  if (from == std::string_view::npos) return {};
  // Searching from behind the start marker lets both markers be the same text, such as a quote.
  from += start.size();
  size_t to = text.find(end, from);
  if (to == std::string_view::npos) return {};
  return std::string(text.substr(from, to - from));
}

}  // namespace zv::text
