// Windows wildcard matching of file names. Beyond "*" and "?" the old rules
// hold: "*.*" and "*" match every name, a pattern ending in "." matches only
// names without a dot, and "name.*" also matches "name" itself.
#include "platform/paths.h"

namespace zv::path {
namespace {

char upperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Plain "*" / "?" matching without regard to case; iterative with one
// backtrack point, so long names cost linear time per star.
bool globMatch(std::string_view name, std::string_view pattern) {
  size_t n = 0, p = 0;
  size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || upperChar(pattern[p]) == upperChar(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool wildcardMatch(std::string_view name, std::string_view pattern) {
  if (pattern.empty() || pattern == "*" || pattern == "*.*") return true;
  bool nameHasDot = name.find('.') != std::string_view::npos;
  if (pattern.back() == '.') {
    if (nameHasDot) return false;
    return globMatch(name, pattern.substr(0, pattern.size() - 1));
  }
  if (globMatch(name, pattern)) return true;
  if (!nameHasDot && pattern.size() >= 2 && pattern.ends_with(".*"))
    return globMatch(name, pattern.substr(0, pattern.size() - 2));
  return false;
}

}  // namespace zv::path
