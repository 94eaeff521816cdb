// ZVAISP export of the marker search that callers use to split texts.
#include "platform/export.h"
#include "store/xml_text.h"

ZV_EXTERN_C char* GetXMLData(const char* text, const char* startMarker, const char* endMarker, char* output) {
  // A pointer into the caller's own text, as strstr gives one.
  return const_cast<char*>(zv::store::GetXMLData(text, startMarker, endMarker, output));
}
