// The directory searches' pattern comparison.
#include "providers/tab/directory/directory_pattern.h"

#include <vector>

#include "common/ascii.h"

namespace zv::dptd {

namespace {

bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && zv::ascii::equalNoCase(a.data(), b.data(), a.size());
}

using zv::ascii::startsWithNoCase;

size_t findNoCase(std::string_view text, std::string_view needle) {
  if (needle.empty() || text.size() < needle.size()) return std::string_view::npos;
  for (size_t i = 0; i + needle.size() <= text.size(); ++i)
    if (startsWithNoCase(text.substr(i), needle)) return i;
  return std::string_view::npos;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char otherCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c - 'A' + 'a'); }

bool wholeWordMatches(std::string_view text, std::string_view word) {
  size_t at = findNoCase(text, word);
  if (at == std::string_view::npos) return false;
  size_t end = at + word.size();
  return (at == 0 || text[at - 1] == ' ') && (end == text.size() || text[end] == ' ');
}

std::vector<std::string_view> piecesAtStars(std::string_view pattern) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (;;) {
    size_t star = pattern.find('*', start);
    pieces.push_back(pattern.substr(start, star == std::string_view::npos ? std::string_view::npos : star - start));
    if (star == std::string_view::npos) return pieces;
    start = star + 1;
  }
}

bool starPatternMatches(std::string_view text, std::string_view pattern) {
  std::vector<std::string_view> pieces = piecesAtStars(pattern);
  if (!startsWithNoCase(text, pieces.front())) return false;
  size_t position = 0;
  for (size_t i = 1; i < pieces.size(); ++i) {
    std::string_view piece = pieces[i];
    bool last = i + 1 == pieces.size();
    if (piece.empty()) {
      if (last) return true;  // a trailing star accepts any rest
      continue;
    }
    size_t at = text.find(piece[0], position);
    if (at == std::string_view::npos && isLetter(piece[0])) at = text.find(otherCase(piece[0]));
    if (at == std::string_view::npos) return false;
    if (last) return equalNoCase(text.substr(at), piece);
    if (!startsWithNoCase(text.substr(at), piece)) return false;
    position = at + piece.size();
  }
  return true;
}

}  // namespace

bool DirectoryPatternMatches(std::string_view text, std::string_view pattern) {
  if (pattern.find('*') == std::string_view::npos) return wholeWordMatches(text, pattern);
  return starPatternMatches(text, pattern);
}

}  // namespace zv::dptd
