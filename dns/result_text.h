// Comma-joined result texts of the DNS libraries, never longer than their
// limit, and their copy into a caller's fixed buffer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zv::dns {

// Appends item (after a "," when text is not empty); false, leaving text as
// it was, when the result would be longer than limit.
bool appendItem(std::string& text, std::string_view item, size_t limit);

// Copies text into a caller's buffer of size bytes, cut to size - 1
// characters and terminated; nothing when buffer is null.
void copyOut(const std::string& text, char* buffer, size_t size);

// Name comparison without regard to case or a final dot.
bool sameDnsName(std::string_view a, std::string_view b);

}  // namespace zv::dns
