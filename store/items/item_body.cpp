// Item bodies and the item properties read from them or from the index.
#include "store/items/item_body.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/paths.h"
#include "store/api/file_replace.h"
#include "store/api/mail_layout.h"
#include "store/api/message_headers.h"
#include "store/api/message_lines.h"
#include "store/items/item_elements.h"
#include "store/xml/xml_text.h"

namespace zv::store {
namespace {

constexpr size_t kItemHeaderPiece = 2046;

// Every line end as CR LF, whatever the text used.
std::string withCrLf(const char* text) {
  std::string out;
  for (const char* at = text ? text : ""; *at; ++at) {
    if (*at == '\n') {
      // A CR already copied is not doubled: "a\nb\r\n" becomes "a\r\nb\r\n". A CR without LF stays
      // as it is.
      if (out.empty() || out.back() != '\r') out += '\r';
      out += '\n';
    } else {
      out += *at;
    }
  }
  return out;
}

// A value handed to the caller: a copy in a new block, its size as the
// value type says (a text of any length: its length plus one).
int handOver(int32_t valueType, const void* converted, int result, void** value, int32_t* size) {
  int32_t typeSize = PropertyTypeSize(valueType);
  size_t bytes = typeSize == -1 ? strlen(static_cast<const char*>(converted)) + 1 : static_cast<size_t>(typeSize);
  // With 2 the converted block already belongs to the caller. Otherwise it lies in memory the
  // caller must not free, such as the body buffer of GetItemBodyProperty, so a copy is made.
  // Without memory for it the result is 1 and the value stays null.
  if (result == 2) {
    *value = const_cast<void*>(converted);
  } else {
    void* copy = malloc(bytes > 0 ? bytes : 1);
    if (!copy) return 1;
    memcpy(copy, converted, bytes);
    *value = copy;
  }
  if (size) *size = static_cast<int32_t>(bytes);
  return 2;
}

}  // namespace

int WriteItemBody(StoreItemRecord* item, const PropertyMapEntry*, const char* body) {
  std::string path;
  std::string temporary;
  if (!ItemFilePath(item, path) || !ItemTempFilePath(item, temporary)) return 0;
  std::string header;
  MessageLineReader reader;
  // An item without a readable file is no error: the header stays empty and the new file starts
  // with the two line ends.
  if (reader.Open(path)) {
    std::string_view piece;
    while (reader.Next(piece, kItemHeaderPiece)) {
      std::string_view line = WithoutLineEnd(piece);
      // Only an empty line ends the header. The empty rest of a long line read in pieces does not
      // start a line, so it does not stop the loop.
      if (reader.PieceStartsLine() && line.empty()) break;
      header.append(line);
      header += "\r\n";
    }
  }
  ReplacementFile replacement;
  if (!replacement.Create(path, "_")) {
    printf("Warning: Unable to update message body for file %s\n", temporary.c_str());
    return 0;
  }
  header += "\r\n\r\n";
  // The order matters: Commit is reached only after both writes succeeded, so a half-written file
  // does not replace the old one.
  return replacement.Write(header) && replacement.Write(withCrLf(body)) && replacement.Commit() ? 1 : 0;
}

int GetItemBodyProperty(StoreItemRecord* item, const PropertyMapEntry* entry, const char*, void** value,
                        int32_t* size) {
  if (!value || !entry) return 1;
  *value = nullptr;
  std::string path;
  auto body = std::make_unique<TextBuffer>();
  TextBuffer_Init(body.get());
  // Without a path nothing is read and the initialised buffer is converted as it is, so a missing
  // file name is not reported as a missing value.
  if (ItemFilePath(item, path)) ReadMessageBody(path.c_str(), body.get());
  void* converted = nullptr;
  int result = ConvertPropertyValue(entry->StoredType, entry->ValueType, body->Text, &converted);
  if (result == -1) return 1;
  return handOver(entry->ValueType, converted, result, value, size);
}

int GetItemElementProperty(StoreItemRecord* item, const PropertyMapEntry* entry, const char*, void** value,
                           int32_t* size) {
  if (!value || !entry) return -1;
  *value = nullptr;
  int32_t storedSize = PropertyTypeSize(entry->StoredType);
  char* stored = nullptr;
  // Text of any length comes in its own block. A fixed size gets a zeroed buffer that
  // ReadItemValue fills and ends with a NUL; a size of 0 has no readable form and counts as no
  // value.
  if (storedSize == -1) {
    if (!ReadItemValueAlloc(item, entry->ElementName, &stored, nullptr)) return -1;
  } else {
    if (storedSize <= 0) return -1;
    stored = static_cast<char*>(calloc(1, static_cast<size_t>(storedSize)));
    if (!stored) return -1;
    if (!ReadItemValue(item, entry->ElementName, stored, storedSize)) {
      free(stored);
      return -1;
    }
  }
  void* converted = nullptr;
  int result = ConvertPropertyValue(entry->StoredType, entry->ValueType, stored, &converted);
  if (result == -1) {
    free(stored);
    return 1;
  }
  // stored is freed only when the conversion made a new block; otherwise converted is stored
  // itself and goes to the caller.
  if (result == 2) free(stored);
  *value = converted;
  int32_t typeSize = PropertyTypeSize(entry->ValueType);
  if (size) *size = typeSize == -1 ? static_cast<int32_t>(strlen(static_cast<char*>(converted)) + 1) : typeSize;
  return 2;
}

}  // namespace zv::store
