// CopyWithFreshDate: copies a message template (a mailbox's welcome message)
// and gives it the current date. Header lines (up to 4095 bytes each, kept
// with their own line ends) that begin with "Date: " (any case) become
// "Date: <now>\r\n"; a header without one gets "Date: <now>\r\n" in front of
// the empty line that ends it (the empty line then written as "\r\n"), or
// "Date: <now>\r\n\r\n" at the end when the template has no empty line.
// Everything else is copied byte for byte. The destination is replaced
// whole (temporary file and rename).
#pragma once

#include <string>
#include <string_view>

namespace zv::pofront {

// 1 copied; 0 when the source is missing or the destination cannot be written.
int CopyWithFreshDate(const std::string& sourcePath, const std::string& destinationPath);

// The copy's bytes for a template and a date text (what the copy writes).
std::string WithFreshDate(std::string_view message, std::string_view date);

}  // namespace zv::pofront
