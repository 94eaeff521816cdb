// The pattern comparison of the directory searches (display names, mail
// addresses and, when counting, entry ids), stored text T against query Q:
//   - without "*": Q must be a whole word of T: its first occurrence in T,
//     ignoring case, must start at the start of T or after a space and end
//     at the end of T or before a space (later occurrences are not tried);
//   - with "*": Q is split at each "*". The first piece must begin T. Each
//     further piece is looked for by its first character, from the current
//     position with that character's case, or else (for a letter) in the
//     other case from the start of T; there it must compare equal ignoring
//     case, and the last piece must equal the whole rest of T. So "Jo*"
//     finds names beginning with Jo, "*" finds everything, and
//     "*@example.com]" finds bracketed addresses of that domain.
#pragma once

#include <string_view>

namespace zv::dptd {

bool DirectoryPatternMatches(std::string_view text, std::string_view pattern);

}  // namespace zv::dptd
