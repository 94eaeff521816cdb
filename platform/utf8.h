// UTF-8 encoding and decoding of single characters, for every layer.
#pragma once

#include <string>
#include <string_view>

namespace zv::utf8 {

// Appends c as UTF-8; a surrogate or a value past U+10FFFF becomes U+FFFD.
void append(std::string& out, char32_t c);
// Decodes the sequence at text[i] and moves i past it. A malformed sequence
// gives U+FFFD and consumes one byte.
char32_t decode(std::string_view text, size_t& i);

}  // namespace zv::utf8
