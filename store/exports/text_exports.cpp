// ZVAISP export of the marker search that callers use to split texts.
#include <cstring>
#include <span>

#include "platform/export.h"
#include "store/xml/xml_text.h"

ZV_EXTERN_C char* GetXMLData(const char* text, const char* startMarker, const char* endMarker, char* output) {
  // A pointer into the caller's own text, as strstr gives one. The piece is
  // never longer than the text, which is all the room the ABI promises.
  if (!text || !output) return nullptr;
  return const_cast<char*>(
      zv::store::GetXMLData(text, startMarker, endMarker, std::span<char>(output, std::strlen(text) + 1)));
}
