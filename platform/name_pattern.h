// Wildcard patterns over names: the one matcher behind file-name wildcards,
// the patterns of address maps and lists, and IMAP's LIST and LSUB.
//
// "*" matches any run of characters; with the syntax's percent, "%" matches
// any run without a hierarchy separator ("/" or "\", which then also match
// each other); with its questionMark, "?" matches one character. Other
// characters match themselves, letters without regard to case (ASCII).
//
// No pattern costs more than the name's length times the pattern's: a name
// pattern a client sends may hold hundreds of wildcards.
//
//   zv::pattern::NamePattern list(pattern, zv::pattern::kImapSyntax);
//   for (const std::string& name : names) if (list.matches(name)) ...
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zv::pattern {

struct Syntax {
  bool questionMark = false;
  bool percent = false;
};

constexpr Syntax kStarSyntax{};                   // "*" alone (address maps, lists)
constexpr Syntax kFileSyntax{true, false};        // "*" and "?" (file names)
constexpr Syntax kImapSyntax{false, true};        // "*" and "%" (folder names)

// A pattern read once and matched against many names. The pattern is an
// automaton over its positions, run on all of them at once (a bit each):
// runs of wildcards count as one.
class NamePattern {
 public:
  NamePattern(std::string_view pattern, Syntax syntax);
  bool matches(std::string_view name) const;

 private:
  using Word = uint64_t;
  // Bits by state: state i has matched the first i tokens.
  std::vector<Word> stars_;     // tokens "*": stay on any character
  std::vector<Word> percents_;  // tokens "%": stay on any character but a separator
  std::vector<Word> any_;       // tokens "?": one character of any kind
  // The tokens a character moves on by: byMask_[c] names a mask of masks_.
  std::array<uint16_t, 256> byMask_{};
  std::vector<std::vector<Word>> masks_;
  size_t tokens_ = 0;
  size_t words_ = 0;
  bool percent_ = false;
};

// One name against one pattern. Patterns without "%" need no automaton: a
// star that fails takes up one more character, which stays within the bound.
bool matches(std::string_view name, std::string_view pattern, Syntax syntax);

}  // namespace zv::pattern
