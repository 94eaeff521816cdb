// Small text routines shared by the index and item code: the marker search
// GetXMLData that splits texts field by field, the clean-up of control
// characters, and the bounded TextBuffer that message bodies are built in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" {

struct TextBuffer {
  int32_t Capacity;  // 32768 after TextBuffer_Init
  char Text[32768];  // always zero-terminated
  int32_t Length;
};

}  // extern "C"

static_assert(sizeof(TextBuffer) == 32776);
static_assert(offsetof(TextBuffer, Text) == 4);
static_assert(offsetof(TextBuffer, Length) == 32772);

namespace zv::store {

constexpr int32_t kTextBufferCapacity = 32768;

// Copies the text between startMarker (empty: from the first character) and
// endMarker into output and returns the position just after endMarker; null,
// with output untouched, when a marker is missing. Without an end marker the
// rest of the text from the start marker on (marker included) is copied and
// the result is null. A piece that does not fit output is refused like a
// missing marker (null, output untouched).
const char* GetXMLData(const char* text, const char* startMarker, const char* endMarker, std::span<char> output);

// Bytes 0x01-0x1F other than TAB, LF and CR become blanks, in place.
char* ReplaceControlCharacters(char* text);

int TextBuffer_Init(TextBuffer* buffer);
// Appends length bytes (-1: the whole zero-terminated text). The buffer's
// text, or null when it had to be cut; a full buffer takes nothing more.
char* TextBuffer_Append(TextBuffer* buffer, const char* text, int32_t length);

}  // namespace zv::store
