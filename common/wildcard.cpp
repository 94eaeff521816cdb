// Patterns of address maps, logins and list members (WildcardMatch) and dotted
// masks of the IP access lists (MatchDottedMask).
//
// A pattern with one "*" keeps its historical reading: the part before the
// star is a prefix, and the text from the first occurrence of the character
// after the star must equal the rest of the pattern ("*@domain" matches any
// address of that domain; "*.txt" does not match "a.b.txt"). Patterns with
// more stars are matched as ordinary globs. "?" has no special meaning.
#include <cstring>
#include <string_view>

#include "common/ascii.h"
#include "common/wildcard.h"
#include "platform/name_pattern.h"
namespace {

bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && zv::ascii::equalNoCase(a.data(), b.data(), a.size());
}

bool singleStarMatch(std::string_view text, std::string_view pattern, size_t star) {
  std::string_view prefix = pattern.substr(0, star);
  if (text.size() < prefix.size() || !equalNoCase(text.substr(0, prefix.size()), prefix)) return false;
  std::string_view rest = pattern.substr(star + 1);
  if (rest.empty()) return true;
  for (size_t i = 0; i < text.size(); ++i)
    if (zv::ascii::equalNoCase(text[i], rest[0])) return equalNoCase(text.substr(i), rest);
  return false;
}

// "*" matches any run of characters; everything else one equal letter.
bool globMatch(std::string_view text, std::string_view pattern) {
  return zv::pattern::matches(text, pattern, zv::pattern::kStarSyntax);
}

}  // namespace

int WildcardMatch(const char* text, const char* pattern) {
  if (!text || !pattern) return 0;
  std::string_view textView(text), patternView(pattern);
  size_t star = patternView.find('*');
  if (star == std::string_view::npos) return equalNoCase(textView, patternView) ? 1 : 0;
  if (patternView.find('*', star + 1) == std::string_view::npos)
    return singleStarMatch(textView, patternView, star) ? 1 : 0;
  return globMatch(textView, patternView) ? 1 : 0;
}

int MatchDottedMask(const char* text, const char* mask) {
  if (!text || !mask) return 0;
  std::string_view textRest(text), maskRest(mask);
  for (;;) {
    size_t textDot = textRest.find('.');
    size_t maskDot = maskRest.find('.');
    std::string_view textPart = textRest.substr(0, textDot);
    std::string_view maskPart = maskRest.substr(0, maskDot);
    // Equal characters up to a star, which accepts the rest of the part.
    size_t star = maskPart.find('*');
    if (star == std::string_view::npos) {
      if (textPart != maskPart) return 0;
    } else if (textPart.substr(0, star) != maskPart.substr(0, star)) {
      return 0;
    }
    bool textEnds = textDot == std::string_view::npos;
    bool maskEnds = maskDot == std::string_view::npos;
    if (textEnds || maskEnds) return textEnds && maskEnds ? 1 : 0;
    textRest.remove_prefix(textDot + 1);
    maskRest.remove_prefix(maskDot + 1);
  }
}
