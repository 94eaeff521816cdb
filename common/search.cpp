// Searching inside texts and byte areas, with and without letter case, and
// taking out the piece between two markers.
#include <cstdlib>
#include <cstring>

#include "common/ascii.h"
#include "common/search.h"
namespace {

// First occurrence of needle[0, needleLength) within text[0, textLength).
const char* findNoCase(const char* text, size_t textLength, const char* needle, size_t needleLength) {
  if (needleLength == 0 || textLength < needleLength) return nullptr;
  for (size_t i = 0; i + needleLength <= textLength; ++i)
    if (zv::ascii::equalNoCase(text + i, needle, needleLength)) return text + i;
  return nullptr;
}

struct Markers {
  const char* pieceBegin = nullptr;
  const char* pieceEnd = nullptr;
  const char* after = nullptr;  // just after the end marker
};

// Locates the piece between the start marker (empty: the start of the text)
// and the next end marker after it.
bool findBetween(const char* text, const char* startMarker, const char* endMarker, Markers& found) {
  if (!text || !endMarker) return false;
  size_t startLength = startMarker ? strlen(startMarker) : 0;
  const char* start = startLength ? strstr(text, startMarker) : text;
  if (!start) return false;
  found.pieceBegin = start + startLength;
  found.pieceEnd = strstr(found.pieceBegin, endMarker);
  if (!found.pieceEnd) return false;
  found.after = found.pieceEnd + strlen(endMarker);
  return true;
}

void copyOut(const char* begin, size_t length, char* output) {
  memmove(output, begin, length);
  output[length] = '\0';
}

}  // namespace

int FindSubstringIndex(const char* text, const char* needle) {
  if (!text || !needle) return -1;
  const char* hit = strstr(text, needle);
  return hit ? static_cast<int>(hit - text) : -1;
}

const char* StrStrNoCase(const char* text, const char* needle) {
  if (!text || !needle) return nullptr;
  return findNoCase(text, strlen(text), needle, strlen(needle));
}

const char* StrStrNoCaseLen(const char* text, const char* needle, int needleLength) {
  if (!text || !needle || needleLength <= 0) return nullptr;
  return findNoCase(text, strlen(text), needle, static_cast<size_t>(needleLength));
}

const char* StrStrNoCaseBounded(const char* text, const char* needle, int n) {
  if (!text || !needle || n <= 0) return nullptr;
  return findNoCase(text, strnlen(text, static_cast<size_t>(n)), needle, strlen(needle));
}

const void* FindBytes(const void* area, int areaLength, const void* needle, int needleLength) {
  if (!area || !needle || areaLength <= 0 || needleLength <= 0) return nullptr;
  return memmem(area, static_cast<size_t>(areaLength), needle, static_cast<size_t>(needleLength));
}

const char* ExtractBetween(const char* text, const char* startMarker, const char* endMarker,
                           std::span<char> output) {
  Markers found;
  if (output.empty() || !findBetween(text, startMarker, endMarker, found)) return nullptr;
  size_t length = static_cast<size_t>(found.pieceEnd - found.pieceBegin);
  if (length >= output.size()) return nullptr;
  copyOut(found.pieceBegin, length, output.data());
  return found.after;
}

const char* ExtractBetweenBounded(const char* text, const char* startMarker, const char* endMarker,
                                  char* output, int outputSize) {
  if (!text || !endMarker || !output || outputSize <= 0) return nullptr;
  size_t startLength = startMarker ? strlen(startMarker) : 0;
  const char* start = startLength ? strstr(text, startMarker) : text;
  if (!start) return nullptr;
  const char* pieceBegin = start + startLength;
  // The end marker is looked for from the start marker's second character on;
  // an end marker overlapping the start marker does not end the piece.
  const char* end = strstr(*start ? start + 1 : start, endMarker);
  if (end && end < pieceBegin) end = strstr(pieceBegin, endMarker);
  if (!end) return nullptr;
  size_t length = static_cast<size_t>(end - pieceBegin);
  if (length >= static_cast<size_t>(outputSize)) return nullptr;
  copyOut(pieceBegin, length, output);
  return end + strlen(endMarker);
}

int ExtractTagged(const char* text, const char* startMarker, const char* endMarker, std::span<char> output) {
  return ExtractBetween(text, startMarker, endMarker, output) ? 1 : 0;
}

char* ExtractTaggedAlloc(const char* text, const char* startMarker, const char* endMarker, int* length) {
  if (length) *length = 0;
  Markers found;
  if (!findBetween(text, startMarker, endMarker, found)) return nullptr;
  size_t pieceLength = static_cast<size_t>(found.pieceEnd - found.pieceBegin);
  char* piece = static_cast<char*>(malloc(pieceLength + 1));
  if (!piece) return nullptr;
  copyOut(found.pieceBegin, pieceLength, piece);
  if (length) *length = static_cast<int>(pieceLength);
  return piece;
}
