// WrapRedirectAddress: a mailbox's bare redirection address becomes
// "[SMTP:<address>]". Left as it is: an empty text, a text that begins with
// "[", ends with "]" or holds a ":" (already typed), and a text too long to
// fit its field once wrapped (over 504 characters in the record's 512-byte
// field).
#pragma once

#include <cstddef>
#include <span>

namespace zv::pofront {

// The redirection field of the mailbox record.
inline constexpr size_t kRedirectAddressField = 512;
// Changes the field in place, never past its size.
void WrapRedirectAddress(std::span<char> field);

}  // namespace zv::pofront
