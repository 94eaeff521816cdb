// Lines of the member and directory import files, split into columns, and
// the texts that become fields of tab-delimited records.
//
//   TextLines          the lines of a text file, CR LF or LF; a last line
//                      without its end counts, a file ending in a line end
//                      has no empty line after it
//   ImportSeparator    "," or TAB, enclosed in double quotes with the
//                      double-quote qualifier
//   UnqualifiedLine    with a quoted separator, the line without the quote
//                      that opens its first value and the one that closes
//                      its last (the separator takes the quotes between)
//   GetColumnValue     column n (from 1) of the unqualified line; false and
//                      "" when the line has no such column (an empty line
//                      has none)
//   TrimSpaces         without leading and trailing blanks
//   IsFieldText        no TAB, CR or LF: one field of a tab-delimited record
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv::console {

std::vector<std::string> TextLines(const std::string& data);
std::string ImportSeparator(bool tabDelimited, bool doubleQuoted);
std::string UnqualifiedLine(std::string_view line, std::string_view separator);
bool GetColumnValue(std::string_view line, std::string_view separator, int n, std::string& value);
std::string TrimSpaces(std::string_view text);
bool IsFieldText(std::string_view text);

}  // namespace zv::console
