// Fields of a text split at a delimiter of any length, as the console and
// the tools take them apart (GetField, CountFields): exact, case-sensitive
// matching; consecutive delimiters give empty fields. Also the text between
// two markers (GetTextBetween).
#pragma once

#include <string>
#include <string_view>

namespace zv::text {

// Field n, counted from 1; "" when the text has fewer fields, n is below 1
// or the text is empty. An empty delimiter leaves the text one field.
std::string getField(std::string_view text, std::string_view delimiter, int n);
// The occurrences of delimiter plus one, counting no further than 50 (the
// lists these routines read are used up to their 50th entry); an empty
// text has 1.
int countFields(std::string_view text, std::string_view delimiter);
// What follows the first occurrence of start, up to the first occurrence of
// end after it (both found with case); "" when either is missing. Header
// values are taken with CR LF as end.
std::string getTextBetween(std::string_view text, std::string_view start, std::string_view end);

}  // namespace zv::text
