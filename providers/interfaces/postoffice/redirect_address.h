// WrapRedirectAddress: a mailbox's bare redirection address becomes
// "[SMTP:<address>]". Left as it is: an empty text, a text that begins with
// "[", ends with "]" or holds a ":" (already typed), and a text too long to
// fit the 512-byte field once wrapped (over 504 characters).
#pragma once

#include <cstddef>

namespace zv::pofront {

inline constexpr size_t kRedirectAddressField = 512;

// Changes the field (kRedirectAddressField bytes) in place.
void WrapRedirectAddress(char* field);

}  // namespace zv::pofront
