// ASCII letter case helpers for the 8-bit texts of the suite. Case folding
// touches only A-Z/a-z, as the ANSI code page comparisons the callers expect;
// bytes above 0x7F compare as they are.
#pragma once

#include <cstddef>
#include <string_view>

namespace zv::ascii {

inline char toUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool equalNoCase(char a, char b) { return toUpper(a) == toUpper(b); }

// True when the first n characters of a and b are equal without regard to case.
inline bool equalNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!equalNoCase(a[i], b[i])) return false;
  return true;
}

// True when text begins with prefix, without regard to case.
inline bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalNoCase(text.data(), prefix.data(), prefix.size());
}

// Where piece first stands in text at or after from, without regard to case;
// npos when it does not.
inline size_t findNoCase(std::string_view text, std::string_view piece, size_t from = 0) {
  for (size_t i = from; i + piece.size() <= text.size(); ++i)
    if (equalNoCase(text.data() + i, piece.data(), piece.size())) return i;
  return std::string_view::npos;
}

inline bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace zv::ascii
