// Tokens and fields: splitting table lines at a delimiter text, counting
// fields, and quoted fields whose delimiters inside double quotes (or square
// brackets) do not count.
#include <cstring>

#include "common/ascii.h"
#include "common/tokens.h"
namespace {

// Copies [begin, begin + length) into output; output may overlap the source.
void copyPiece(const char* begin, size_t length, char* output) {
  // memmove allows for a source inside output, as when StripQuotes gets the same buffer for both.
  // The zero goes to output[length], so callers must first check that length is below the output
  // size.
  memmove(output, begin, length);
  output[length] = '\0';
}

// Points into the caller's text and owns nothing; the piece ends by its length, not by a zero.
struct Piece {
  const char* begin = nullptr;
  size_t length = 0;
  bool beyondLast = false;  // n named a piece after the last one
};

// The n-th piece of text split at delimiter (which occurs at least once);
// beyond the last piece the last piece is given with beyondLast set.
Piece nthPiece(const char* text, const char* delimiter, int n) {
  size_t delimiterLength = strlen(delimiter);
  Piece piece;
  const char* start = text;
  for (int i = 1; i < n; ++i) {
    // For "a::b::c" and n = 3, start moves from offset 0 to 3 and then to 6, where "c" begins.
    const char* next = strstr(start, delimiter);
    if (!next) {
      // start stays at the last piece, so begin and length still describe it. GetTokenBounded
      // returns that piece, while GetToken looks at the flag and gives an empty output.
      piece.beyondLast = true;
      break;
    }
    start = next + delimiterLength;
  }
  const char* end = strstr(start, delimiter);
  piece.begin = start;
  piece.length = end ? static_cast<size_t>(end - start) : strlen(start);
  return piece;
}

// A null or empty delimiter counts as not occurring, which makes the whole text one piece and
// keeps nthPiece from searching for an empty text. The text itself must not be null.
bool delimiterOccurs(const char* text, const char* delimiter) {
  return delimiter && *delimiter && strstr(text, delimiter);
}

// Each toggling character flips one flag, with no nesting and no difference between opening and
// closing: "[[x,y]]" is outside again at the comma and counts 2. After an unpaired character the
// remaining delimiters are not counted.
int countOutsidePairs(const char* text, char delimiter, bool (*toggles)(char)) {
  if (!text || !*text) return 0;
  int count = 1;
  bool inside = false;
  for (const char* p = text; *p; ++p) {
    if (toggles(*p))
      inside = !inside;
    else if (*p == delimiter && !inside)
      ++count;
  }
  return count;
}

}  // namespace

int GetToken(const char* text, const char* delimiter, int n, std::span<char> output) {
  if (!text || output.empty()) return 0;
  if (n < 1) n = 1;
  Piece piece;
  if (!delimiterOccurs(text, delimiter)) {
    // This is the one refusal that leaves a usable output untouched.
    if (n != 1) return 0;
    piece.begin = text;
    piece.length = strlen(text);
  } else {
    piece = nthPiece(text, delimiter, n);
    if (piece.beyondLast) {
      output[0] = '\0';
      return 1;
    }
  }
  // A length equal to the size is refused too, because the terminating zero needs a byte.
  if (piece.length >= output.size()) {
    output[0] = '\0';
    return 0;
  }
  copyPiece(piece.begin, piece.length, output.data());
  return 1;
}

int GetTokenBounded(const char* text, const char* delimiter, int n, char* output, int outputSize) {
  if (!text || !output || outputSize <= 0) return 0;
  if (n < 1) n = 1;
  size_t limit = static_cast<size_t>(outputSize);
  Piece piece;
  if (!delimiterOccurs(text, delimiter)) {
    if (n > 1) {
      output[0] = '\0';
      return 0;
    }
    piece.begin = text;
    piece.length = strlen(text);
  } else {
    // beyondLast is ignored on purpose of the result: for "a\tb" and n = 3 the piece is "b".
    piece = nthPiece(text, delimiter, n);
  }
  if (piece.length >= limit) {
    output[0] = '\0';
    return 0;
  }
  copyPiece(piece.begin, piece.length, output);
  return 1;
}

int CountDelimitedItems(const char* text, const char* delimiter) {
  if (!text || !*text) return 0;
  int count = 1;
  if (!delimiter || !*delimiter) return count;
  // Moving on by one character counts overlapping matches: "aaa" with "aa" matches at 0 and 1 and
  // gives 3.
  for (const char* p = strstr(text, delimiter); p && count < 1000; p = strstr(p + 1, delimiter)) ++count;
  return count;
}

int CountTokens(const char* text, const char* delimiter) {
  if (!text || !*text) return 0;
  int count = 1;
  if (!delimiter || !*delimiter) return count;
  size_t delimiterLength = strlen(delimiter);
  // The text is not empty, so text + 1 is at worst its terminating zero. Moving on by the whole
  // delimiter leaves out overlaps: "aaa" with "aa" gives 2.
  for (const char* p = strstr(text + 1, delimiter); p && count < 1000; p = strstr(p + delimiterLength, delimiter))
    ++count;
  return count;
}

int CountBracketedTokens(const char* text, char delimiter) {
  return countOutsidePairs(text, delimiter, [](char c) { return c == '[' || c == ']'; });
}

int CountQuotedTokens(const char* text, char delimiter) {
  return countOutsidePairs(text, delimiter, [](char c) { return c == '"'; });
}

// Makes a single pass and copies only while the current field is n. With n below 1 or beyond the
// last field nothing is copied and the result is the number of fields; a null output still gets
// the same result.
int GetQuotedToken(const char* text, char delimiter, int n, char* output, int outputSize, int escapeFlag) {
  // Keeps one byte for the terminating zero. It is 0 when there is no usable output, so the copy
  // below never touches a null pointer.
  size_t limit = (output && outputSize > 0) ? static_cast<size_t>(outputSize) - 1 : 0;
  if (output && outputSize > 0) output[0] = '\0';
  if (!text || !*text) return 0;

  int field = 1;
  bool inQuotes = false;
  bool skippingLeadingSpace = true;
  size_t copied = 0;
  for (const char* p = text; *p; ++p) {
    char c = *p;
    bool escapedQuote = escapeFlag && c == '"' && p > text && p[-1] == '\\';
    // The quote state is followed in skipped fields as well, since a delimiter inside their quotes
    // must not advance the field number.
    if (c == '"' && !escapedQuote) {
      inQuotes = !inQuotes;
    } else if (c == delimiter && !inQuotes) {
      if (field == n) break;
      ++field;
      skippingLeadingSpace = true;
      continue;
    }
    if (field != n) continue;
    if (skippingLeadingSpace && zv::ascii::isSpace(c)) continue;
    skippingLeadingSpace = false;
    // Characters beyond the limit are dropped, but the scan goes on to the end of the field.
    if (copied < limit) output[copied++] = c;
  }
  if (output && outputSize > 0) output[copied] = '\0';
  return field;
}

int GetQuotedTokenSimple(const char* text, char delimiter, int n, char* output, int outputSize) {
  return GetQuotedToken(text, delimiter, n, output, outputSize, 0);
}

void StripQuotes(const char* text, std::span<char> output) {
  if (!text || output.empty()) return;
  size_t length = strlen(text);
  const char* begin = text;
  // A text of just two quotes stays as it is, so stripping never yields an empty text.
  if (text[0] == '"' && length > 2) {
    begin = text + 1;
    length -= 2;
  }
  if (length >= output.size()) {
    output[0] = '\0';
    return;
  }
  copyPiece(begin, length, output.data());
}
