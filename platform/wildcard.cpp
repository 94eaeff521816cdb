// Windows wildcard matching of file names. Beyond "*" and "?" the old rules
// hold: "*.*" and "*" match every name, a pattern ending in "." matches only
// names without a dot, and "name.*" also matches "name" itself.
#include "platform/name_pattern.h"
#include "platform/paths.h"

namespace zv::path {
namespace {

bool globMatch(std::string_view name, std::string_view pattern) {
  return zv::pattern::matches(name, pattern, zv::pattern::kFileSyntax);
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
