// The wildcard automaton and the star-only match.
#include "platform/name_pattern.h"

namespace zv::pattern {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// What a character is compared as: letters in upper case, and with "%" the
// two separators as one.
unsigned char folded(char c, bool percent) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  if (percent && c == '\\') return '/';
  return static_cast<unsigned char>(c);
}

enum class Token : uint8_t { Literal, Any, Star, Percent };

struct Read {
  Token kind;
  unsigned char literal;
};

// The tokens of a pattern, each run of wildcards as one: "*" when the run
// holds one ("%*" and "*%" match what "*" does), else "%".
std::vector<Read> tokensOf(std::string_view pattern, Syntax syntax) {
  std::vector<Read> tokens;
  tokens.reserve(pattern.size());
  for (char c : pattern) {
    const bool star = c == '*';
    const bool percent = syntax.percent && c == '%';
    if (star || percent) {
      if (!tokens.empty() && (tokens.back().kind == Token::Star || tokens.back().kind == Token::Percent)) {
        if (star) tokens.back().kind = Token::Star;
        continue;
      }
      tokens.push_back({star ? Token::Star : Token::Percent, 0});
    } else if (syntax.questionMark && c == '?') {
      tokens.push_back({Token::Any, 0});
    } else {
      tokens.push_back({Token::Literal, folded(c, syntax.percent)});
    }
  }
  return tokens;
}

using Word = uint64_t;
constexpr size_t kBits = 64;

void setBit(std::vector<Word>& bits, size_t at) { bits[at / kBits] |= Word{1} << (at % kBits); }

// Classic greedy matching for "*" (and "?"): a mismatch after a star takes
// the star one character further, so each start of the last star is tried
// once against at most the whole pattern.
bool starMatch(std::string_view name, std::string_view pattern, Syntax syntax) {
  size_t n = 0, p = 0;
  size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && ((syntax.questionMark && pattern[p] == '?') ||
                                      folded(pattern[p], syntax.percent) == folded(name[n], syntax.percent))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

NamePattern::NamePattern(std::string_view pattern, Syntax syntax) : percent_(syntax.percent) {
  const std::vector<Read> tokens = tokensOf(pattern, syntax);
  tokens_ = tokens.size();
  words_ = (tokens_ + 1 + kBits - 1) / kBits;
  stars_.assign(words_, 0);
  percents_.assign(words_, 0);
  any_.assign(words_, 0);
  // Mask 0 is for characters the pattern does not name: only "?" takes them.
  masks_.emplace_back(words_, 0);
  std::array<uint16_t, 256> byFolded{};
  for (size_t i = 0; i < tokens.size(); ++i) {
    switch (tokens[i].kind) {
      case Token::Star:
        setBit(stars_, i);
        break;
      case Token::Percent:
        setBit(percents_, i);
        break;
      case Token::Any:
        setBit(any_, i);
        break;
      case Token::Literal: {
        uint16_t& mask = byFolded[tokens[i].literal];
        if (mask == 0) {
          mask = static_cast<uint16_t>(masks_.size());
          masks_.emplace_back(words_, 0);
        }
        setBit(masks_[mask], i);
        break;
      }
    }
  }
  for (std::vector<Word>& mask : masks_)
    for (size_t w = 0; w < words_; ++w) mask[w] |= any_[w];
  for (int c = 0; c < 256; ++c) byMask_[c] = byFolded[folded(static_cast<char>(c), percent_)];
}

bool NamePattern::matches(std::string_view name) const {
  const size_t last = tokens_;
  if (words_ == 1) {
    const Word stars = stars_[0], percents = percents_[0], wild = stars | percents;
    Word at = 1;
    at |= (at & wild) << 1;
    for (char c : name) {
      const Word moves = masks_[byMask_[static_cast<unsigned char>(c)]][0];
      const Word stay = stars | (percent_ && isSeparator(c) ? 0 : percents);
      at = ((at & moves) << 1) | (at & stay);
      // A wildcard may also match nothing: its state reaches the next.
      at |= (at & wild) << 1;
      if (at == 0) return false;
    }
    return (at >> last) & 1;
  }
  std::vector<Word> at(words_, 0), next(words_, 0);
  at[0] = 1;
  auto closeOverWildcards = [this](std::vector<Word>& bits) {
    // No wildcard follows another, so one step reaches every state.
    Word carry = 0;
    for (size_t w = 0; w < words_; ++w) {
      const Word wild = bits[w] & (stars_[w] | percents_[w]);
      const Word shifted = (wild << 1) | carry;
      carry = wild >> (kBits - 1);
      bits[w] |= shifted;
    }
  };
  closeOverWildcards(at);
  for (char c : name) {
    const std::vector<Word>& moves = masks_[byMask_[static_cast<unsigned char>(c)]];
    const bool separator = percent_ && isSeparator(c);
    Word carry = 0;
    bool any = false;
    for (size_t w = 0; w < words_; ++w) {
      const Word moved = at[w] & moves[w];
      const Word stay = at[w] & (stars_[w] | (separator ? 0 : percents_[w]));
      next[w] = (moved << 1) | carry | stay;
      carry = moved >> (kBits - 1);
      any = any || next[w] != 0;
    }
    if (!any) return false;
    closeOverWildcards(next);
    at.swap(next);
  }
  return (at[last / kBits] >> (last % kBits)) & 1;
}

bool matches(std::string_view name, std::string_view pattern, Syntax syntax) {
  if (!syntax.percent || pattern.find('%') == std::string_view::npos) return starMatch(name, pattern, syntax);
  return NamePattern(pattern, syntax).matches(name);
}

}  // namespace zv::pattern
