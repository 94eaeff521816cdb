// Text routines the tools share: fields of a text split at a delimiter of
// any length, their count (never more than 50, as the tools' lists are read
// up to their 50th entry), and the NUL a text takes when it is handed to a
// system call.
#pragma once

#include <string>
#include <string_view>

namespace zv::tools {

// Field n, counted from 1, of text split at every occurrence of delimiter
// (exact, case-sensitive; consecutive delimiters give empty fields). Empty
// when the text has fewer fields, n is below 1, or the text is empty. An
// empty delimiter leaves the text one field.
std::string getField(std::string_view text, std::string_view delimiter, int n);
// The occurrences of delimiter plus one, at most 50; an empty text has 1.
int countFields(std::string_view text, std::string_view delimiter);
// The text with one NUL character appended.
std::string nullTerminate(std::string_view text);

// ASCII upper case, and the same comparison.
std::string upper(std::string_view text);
bool equalsNoCase(std::string_view a, std::string_view b);
// The text without blanks (spaces and tabs) at either end.
std::string trimmed(std::string_view text);

}  // namespace zv::tools
