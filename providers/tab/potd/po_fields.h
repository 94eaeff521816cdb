// Moving values between the fixed-width record fields and table columns.
// Columns are split from a line with GetToken on TAB, so a column that a
// line does not have either reads as empty or, for a line without any TAB,
// is absent and leaves the record's field as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv::potd {

// The text of a record field: up to its zero byte, never past its width.
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
  size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  return std::string_view(field, length);
}

// Copies text into a record field, cut to the field's width less one.
void CopyToField(char* field, size_t width, std::string_view text);
template <size_t N>
void SetField(char (&field)[N], std::string_view text) {
  CopyToField(field, N, text);
}

// Column n (from 1) of a table line, as GetToken gives it.
std::optional<std::string> Column(const std::string& line, int n);

// Fills a text field / integer field from column n when the line has it.
template <size_t N>
void FillText(char (&field)[N], const std::string& line, int n) {
  if (auto text = Column(line, n)) SetField(field, *text);
}
void FillNumber(int32_t& field, const std::string& line, int n);

// Signed decimal text as the tables hold it; unreadable text reads as 0.
int32_t ParseNumber(std::string_view text);
std::string NumberText(int32_t value);

// Whole texts equal without regard to case.
bool SameText(std::string_view a, std::string_view b);
// A filter's key field matches a column when it is empty or equal.
bool KeyMatches(std::string_view key, std::string_view column);

// A text that can be one column of a line: no TAB, CR or LF, which would
// add columns or lines to the table.
bool IsColumnText(std::string_view text);
// A name that becomes a path component; an empty name passes only with
// allowEmpty.
bool IsPathName(std::string_view name, bool allowEmpty);

}  // namespace zv::potd
