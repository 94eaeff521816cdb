// The text tests of the snap-in's rules: keys and tags are compared exactly
// and case-sensitively, mostly on their ends or on one TAB field.
#pragma once

#include <string>
#include <string_view>

namespace zv::console::text {

inline bool beginsWith(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

inline bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Field n (from 1) of a TAB-separated text; "" beyond the last.
inline std::string tabField(std::string_view text, int n) {
  size_t start = 0;
  for (int i = 1; i < n; ++i) {
    size_t tab = text.find('\t', start);
    if (tab == std::string_view::npos) return {};
    start = tab + 1;
  }
  size_t end = text.find('\t', start);
  return std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

}  // namespace zv::console::text
