// Replacing every occurrence of a text by another, in place or into a second
// buffer, and inserting a text after a marker.
#include <algorithm>
#include <cstring>
#include <string>

#include "common/replace.h"
#include "common/search.h"
namespace {

constexpr size_t kInPlaceLimit = 8192;  // the in-place result stays below this
constexpr size_t kCopyLimit = 4095;     // characters written by ReplaceAllCopy

// Builds text with every occurrence of from replaced by to, left to right in
// one pass; returns the number of replacements.
int replaceInto(const char* text, const char* from, const char* to, bool ignoreCase, std::string& result) {
  size_t fromLength = strlen(from);
  const char* rest = text;
  int count = 0;
  for (;;) {
    const char* hit = ignoreCase ? StrStrNoCase(rest, from) : strstr(rest, from);
    if (!hit) break;
    result.append(rest, static_cast<size_t>(hit - rest));
    result.append(to);
    rest = hit + fromLength;
    ++count;
  }
  result.append(rest);
  return count;
}

// In place: a result that would not stay below the limit leaves the text
// unchanged and gives -1, so nothing is written past the caller's buffer.
int replaceInPlace(std::span<char> text, const char* from, const char* to, bool ignoreCase) {
  if (text.empty() || !from || !*from) return 0;
  std::string result;
  int count = replaceInto(text.data(), from, to ? to : "", ignoreCase, result);
  if (count == 0) return 0;
  if (result.size() >= kInPlaceLimit || result.size() >= text.size()) return -1;
  memcpy(text.data(), result.c_str(), result.size() + 1);
  return count;
}

}  // namespace

int ReplaceAll(std::span<char> text, const char* from, const char* to) {
  return replaceInPlace(text, from, to, false);
}

int ReplaceAllNoCase(std::span<char> text, const char* from, const char* to) {
  return replaceInPlace(text, from, to, true);
}

int ReplaceAllCopy(const char* text, const char* from, const char* to, std::span<char> output) {
  if (output.empty()) return 0;
  if (!text) {
    output[0] = '\0';
    return 0;
  }
  std::string result;
  int count = 0;
  if (from && *from)
    count = replaceInto(text, from, to ? to : "", false, result);
  else
    result = text;
  size_t length = std::min({result.size(), kCopyLimit, output.size() - 1});
  memcpy(output.data(), result.data(), length);
  output[length] = '\0';
  return count;
}

int InsertAfterMarker(std::span<char> buffer, const char* marker, const char* insertion) {
  if (buffer.empty() || !insertion) return 0;
  size_t length = strnlen(buffer.data(), buffer.size());
  size_t insertionLength = strlen(insertion);
  if (length >= buffer.size() || length + insertionLength >= buffer.size()) return -1;
  const char* hit = marker ? StrStrNoCase(buffer.data(), marker) : nullptr;
  if (!hit) {
    memcpy(buffer.data() + length, insertion, insertionLength + 1);
    return 0;
  }
  char* at = buffer.data() + (hit - buffer.data()) + strlen(marker);
  memmove(at + insertionLength, at, strlen(at) + 1);
  memcpy(at, insertion, insertionLength);
  return 1;
}
