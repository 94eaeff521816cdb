// Annotation calls of the automation classes.
#include "automation/annotations.h"

#include <cstddef>

#include "automation/record_class.h"
#include "providers/interfaces/lists/list_records.h"

namespace zv::automation {
namespace {

// Built on the first call and kept for the process. Its field order must match the values list in
// annotationCall, since the two are paired by position.
const RecordLayout& annotationLayout() {
  static const RecordLayout layout{sizeof(AnnotationRecord),
                                   {ZV_RECORD_TEXT(AnnotationRecord, Name, "Name"),
                                    ZV_RECORD_TEXT(AnnotationRecord, Postoffice, "Postoffice"),
                                    ZV_RECORD_TEXT(AnnotationRecord, Text, "Text")}};
  return layout;
}

}  // namespace

int32_t annotationCall(const char* exportName, const std::string& name, const std::string& postoffice,
                       std::string& text, const std::string& source) {
  auto function = reinterpret_cast<int (*)(void*)>(frontExport("ZVAILS.DLL", exportName, source));
  FieldValues values{Variant::text(name), Variant::text(postoffice), Variant::text(text)};
  std::vector<char> record = buildRecord(annotationLayout(), values);
  int32_t result = function(record.data());
  copyBack(annotationLayout(), record, values);
  // Index 2 is the Text field of the layout. It is taken over whatever the result is, so the
  // caller's text can change even when the front does not answer 1.
  text = values[2].rawText();
  return result;
}

std::string annotationText(const std::string& name, const std::string& postoffice, const std::string& source) {
  std::string text;
  // The call fills text before the comparison picks a value. With any answer other than 1, text is
  // dropped, so "" can mean either a failed call or an empty annotation.
  return annotationCall("AnnotationGet", name, postoffice, text, source) == 1 ? text : std::string();
}

}  // namespace zv::automation
