// Comparing query fields with table columns, the way every SMTP table does:
// a text field takes part when it is not empty and must then equal the
// column without regard to case; an integer field takes part when it is not
// -1 and must then be equal. A column a line does not have reads as empty
// (an integer column as 0).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "providers/tab/potd/po_fields.h"

namespace zv::smtptd {

using zv::potd::FieldText;
using zv::potd::IsColumnText;
using zv::potd::NumberText;
using zv::potd::ParseNumber;
using zv::potd::SetField;

inline std::string ColumnText(const std::string& line, int n) { return zv::potd::Column(line, n).value_or(""); }
inline int32_t ColumnNumber(const std::string& line, int n) { return ParseNumber(ColumnText(line, n)); }

inline bool TextMatches(std::string_view query, const std::string& line, int n) {
  return zv::potd::KeyMatches(query, ColumnText(line, n));
}
inline bool NumberMatches(int32_t query, const std::string& line, int n) {
  return query == -1 || ColumnNumber(line, n) == query;
}

}  // namespace zv::smtptd
