// GetXMLData, the control-character clean-up and TextBuffer.
#include "store/xml/xml_text.h"

#include <cstring>

namespace zv::store {

const char* GetXMLData(const char* text, const char* startMarker, const char* endMarker, std::span<char> output) {
  if (!text || output.empty()) return nullptr;
  const char* start = text;
  size_t startLength = startMarker ? strlen(startMarker) : 0;
  if (startLength > 0) {
    start = strstr(text, startMarker);
    if (!start) return nullptr;
  }
  if (!endMarker) {
    size_t rest = strlen(start);
    if (rest < output.size()) memmove(output.data(), start, rest + 1);
    return nullptr;
  }
  // The end marker is looked for from the match's second character on, so an
  // empty start marker never matches an end marker at the very start.
  if (*start == '\0') return nullptr;
  const char* end = strstr(start + 1, endMarker);
  if (!end || end < start + startLength) return nullptr;
  size_t length = static_cast<size_t>(end - (start + startLength));
  if (length >= output.size()) return nullptr;
  memmove(output.data(), start + startLength, length);
  output[length] = '\0';
  return end + strlen(endMarker);
}

char* ReplaceControlCharacters(char* text) {
  if (!text) return text;
  for (char* p = text; *p; ++p) {
    auto b = static_cast<unsigned char>(*p);
    if (b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0D) *p = ' ';
  }
  return text;
}

int TextBuffer_Init(TextBuffer* buffer) {
  if (!buffer) return 0;
  buffer->Capacity = kTextBufferCapacity;
  buffer->Text[0] = '\0';
  buffer->Length = 0;
  return 1;
}

char* TextBuffer_Append(TextBuffer* buffer, const char* text, int32_t length) {
  if (!buffer) return nullptr;
  // The record's own fields are not trusted beyond the array they describe.
  int64_t capacity = buffer->Capacity > 0 && buffer->Capacity <= kTextBufferCapacity ? buffer->Capacity
                                                                                      : kTextBufferCapacity;
  int64_t used = buffer->Length >= 0 && buffer->Length < capacity ? buffer->Length : 0;
  if (!text) text = "";
  int64_t n = length < 0 ? static_cast<int64_t>(strlen(text)) : length;
  if (used + n < capacity) {
    memcpy(buffer->Text + used, text, static_cast<size_t>(n));
    buffer->Length = static_cast<int32_t>(used + n);
    buffer->Text[buffer->Length] = '\0';
    return buffer->Text;
  }
  int64_t fits = capacity - 1 - used;
  if (fits > 0) memcpy(buffer->Text + used, text, static_cast<size_t>(fits));
  buffer->Length = static_cast<int32_t>(capacity - 1);
  buffer->Text[buffer->Length] = '\0';
  return nullptr;
}

}  // namespace zv::store
