// Text routines the tools share: fields of a text split at a delimiter of
// any length and their count (common/text_fields.h), and the NUL a text
// takes when it is handed to a system call.
#pragma once

#include <string>
#include <string_view>

#include "common/text_fields.h"

namespace zv::tools {

using zv::text::countFields;
using zv::text::getField;
// The text with one NUL character appended.
std::string nullTerminate(std::string_view text);

// ASCII upper case, and the same comparison.
std::string upper(std::string_view text);
bool equalsNoCase(std::string_view a, std::string_view b);
// The text without blanks (spaces and tabs) at either end.
std::string trimmed(std::string_view text);

}  // namespace zv::tools
