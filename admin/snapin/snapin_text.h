// The text tests of the snap-in's rules: keys and tags are compared exactly
// and case-sensitively, mostly on their ends or on one TAB field.
#pragma once

#include <string>
#include <string_view>

#include "admin/console/console_utilities.h"

namespace zv::console::text {

inline bool beginsWith(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

inline bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Without the spaces at either end (a typed name, a shown value).
inline std::string trimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Field n (from 1) of a TAB-separated key or tag ("" beyond the last).
inline std::string tabField(std::string_view text, int n) { return GetField(text, "\t", n); }

}  // namespace zv::console::text
