/*
 * Splits import text into lines and lines into columns, with no state kept between calls;
 * GetColumnValue strips the outer quotes through UnqualifiedLine, which recognises the quoted
 * separator that ImportSeparator builds.
 */
#include "admin/console/delimited_lines.h"

namespace zv::console {

std::vector<std::string> TextLines(const std::string& data) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    std::string line = data.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string ImportSeparator(bool tabDelimited, bool doubleQuoted) {
  const std::string delimiter = tabDelimited ? "\t" : ",";
  return doubleQuoted ? "\"" + delimiter + "\"" : delimiter;
}

std::string UnqualifiedLine(std::string_view line, std::string_view separator) {
  // Three characters are the least for quote, delimiter, quote; a lone quote would otherwise pass
  // as both front and back.
  const bool quoted = separator.size() >= 3 && separator.front() == '"' && separator.back() == '"';
  if (!quoted) return std::string(line);
  if (!line.empty() && line.front() == '"') line.remove_prefix(1);
  // Tested for empty again, since a line holding a single quote has nothing left after the step
  // above.
  if (!line.empty() && line.back() == '"') line.remove_suffix(1);
  return std::string(line);
}

bool GetColumnValue(std::string_view line, std::string_view separator, int n, std::string& value) {
  value.clear();
  if (line.empty() || n < 1 || separator.empty()) return false;
  // With the separator "," in its quoted form, the line "a","b" becomes a","b here, so column 2 is
  // b.
  const std::string text = UnqualifiedLine(line, separator);
  size_t at = 0;
  for (int column = 1;; ++column) {
    const size_t next = text.find(separator, at);
    if (column == n) {
      value = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
      return true;
    }
    // Fewer columns than n. An empty last column still counts: in a, with a plain comma, column 2
    // is found and empty.
    if (next == std::string::npos) return false;
    at = next + separator.size();
  }
}

std::string TrimSpaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

bool IsFieldText(std::string_view text) { return text.find_first_of("\t\r\n") == std::string_view::npos; }

}  // namespace zv::console
