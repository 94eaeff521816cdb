// ASCII letter case helpers for the 8-bit texts of the suite. Case folding
// touches only A-Z/a-z, as the ANSI code page comparisons the callers expect;
// bytes above 0x7F compare as they are.
#pragma once

#include <cstddef>

namespace zv::ascii {

inline char toUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool equalNoCase(char a, char b) { return toUpper(a) == toUpper(b); }

// True when the first n characters of a and b are equal without regard to case.
inline bool equalNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!equalNoCase(a[i], b[i])) return false;
  return true;
}

inline bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace zv::ascii
