// Bounded copies into fixed buffers and appending to growing heap buffers.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/buffers.h"
namespace {

constexpr int kGrowStep = 4096;
constexpr int kGrowMargin = 32;  // AppendToGrowBuffer keeps this much spare

}  // namespace

char* SafeStrCopy(char* buffer, const char* text, int size) {
  if (!buffer || size <= 0) return nullptr;
  if (!text) text = "";
  size_t length = strlen(text);
  size_t room = static_cast<size_t>(size) - 1;
  bool fits = length <= room;
  size_t copied = fits ? length : room;
  memmove(buffer, text, copied);
  buffer[copied] = '\0';
  return fits ? buffer : nullptr;
}

char* SafeStrCat(char* buffer, const char* text, int size) {
  if (!buffer || size <= 0) return nullptr;
  size_t used = strnlen(buffer, static_cast<size_t>(size));
  if (used == static_cast<size_t>(size)) return nullptr;  // not terminated within its size
  char* result = SafeStrCopy(buffer + used, text, size - static_cast<int>(used));
  return result ? buffer : nullptr;
}

int AppendToGrowBuffer(char** buffer, int* capacity, int* used, const char* text) {
  if (!buffer || !capacity || !used || !text) return 0;
  size_t length = strlen(text);
  if (length > static_cast<size_t>(INT_MAX - kGrowStep - kGrowMargin - *used)) return 0;
  int textLength = static_cast<int>(length);
  if (!*buffer || *used + textLength + kGrowMargin > *capacity) {
    int grown = *capacity + (textLength > kGrowStep ? textLength : kGrowStep);
    if (grown < *used + textLength + 1) grown = *used + textLength + 1;
    char* moved = static_cast<char*>(realloc(*buffer, static_cast<size_t>(grown)));
    if (!moved) return 0;
    if (!*buffer) moved[0] = '\0';
    *buffer = moved;
    *capacity = grown;
  }
  memcpy(*buffer + *used, text, length + 1);
  *used += textLength;
  return 1;
}

char* AppendAllocString(char* heapText, const char* text, int* capacity) {
  if (!capacity) return nullptr;
  if (!text) text = "";
  size_t length = strlen(text);
  if (length >= static_cast<size_t>(INT_MAX / 2)) return nullptr;
  int textLength = static_cast<int>(length);
  if (!heapText) {
    int size = textLength + 1 > kGrowStep ? textLength + 1 : kGrowStep;
    char* fresh = static_cast<char*>(malloc(static_cast<size_t>(size)));
    if (!fresh) return nullptr;
    memcpy(fresh, text, length + 1);
    *capacity = size;
    return fresh;
  }
  int current = static_cast<int>(strlen(heapText));
  if (current + textLength + 1 >= *capacity - 1) {
    int grown = *capacity + (textLength + 1 > kGrowStep ? textLength + 1 : kGrowStep);
    if (grown < current + textLength + 1) grown = current + textLength + 1;
    // On failure the caller's block stays valid; nullptr tells it nothing was appended.
    char* moved = static_cast<char*>(realloc(heapText, static_cast<size_t>(grown)));
    if (!moved) return nullptr;
    heapText = moved;
    *capacity = grown;
  }
  memcpy(heapText + current, text, length + 1);
  return heapText;
}
