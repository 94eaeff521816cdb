// The annotations of the list front (named texts of a postoffice: list
// headers and footers, mailbox signatures), as the classes call them.
#pragma once

#include <cstdint>
#include <string>

namespace zv::automation {

// AnnotationAdd or AnnotationGet of ZVAILS on one record built from name,
// postoffice and text (each cut to its field); text receives the record's
// text afterwards. The front's selected host applies.
int32_t annotationCall(const char* exportName, const std::string& name, const std::string& postoffice,
                       std::string& text, const std::string& source);

// AnnotationGet: the text when the front answers 1, else "".
std::string annotationText(const std::string& name, const std::string& postoffice, const std::string& source);

}  // namespace zv::automation
