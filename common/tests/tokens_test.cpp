// Splitting at delimiters, counting fields and quoted fields.
#include <gtest/gtest.h>

#include <string>

#include "common/tokens.h"
namespace {

// The return value and the output are checked separately because GetToken can succeed with an
// empty output (n beyond the last piece) or fail and leave the output alone (no delimiter and n
// above 1).
struct TokenCase {
  const char* text;
  const char* delimiter;
  int n;
  int result;
  const char* output;  // nullptr: the output stays as it was
};

TEST(GetToken, PiecesBetweenDelimiters) {
  const TokenCase cases[] = {
      {"a\tb", "\t", 1, 1, "a"},
      {"a\tb", "\t", 2, 1, "b"},
      {"a\tb", "\t", 3, 1, ""},
      {"a\tb", "\t", 0, 1, "a"},
      {"alone", "\t", 1, 1, "alone"},
      {"alone", "\t", 2, 0, nullptr},
      {"po/mailbox", "/", 2, 1, "mailbox"},
      {"a::b::c", "::", 3, 1, "c"},
      {"a::b::c", "::", 2, 1, "b"},
      {"\tlead", "\t", 1, 1, ""},
      {"last\t", "\t", 2, 1, ""},
      {"line\r\n", "\t", 1, 1, "line\r\n"},
  };
  for (const auto& c : cases) {
    // The prefilled text shows whether GetToken wrote at all; a row with nullptr expects to find
    // it again afterwards.
    char output[64] = "untouched";
    EXPECT_EQ(GetToken(c.text, c.delimiter, c.n, output), c.result) << c.text << " n=" << c.n;
    EXPECT_STREQ(output, c.output ? c.output : "untouched") << c.text << " n=" << c.n;
  }
}

// Unlike GetToken, a number beyond the last piece gives the last piece, and a text without the
// delimiter gives an empty output when n is above 1. The size counts the terminating zero: "bcd"
// fills 4 bytes exactly, while "bcde" is refused.
TEST(GetTokenBounded, KeepsToTheOutputSize) {
  struct Case {
    const char* text;
    int n;
    int size;
    int result;
    const char* output;
  };
  const Case cases[] = {
      {"a\tb", 3, 16, 1, "b"},           // beyond the last piece: the last piece
      {"a\tbcd", 2, 4, 1, "bcd"},        // just fits
      {"a\tbcde", 2, 4, 0, ""},          // not shorter than the size
      {"alone", 1, 6, 1, "alone"},       // no delimiter, fits
      {"alone", 1, 5, 0, ""},            // no delimiter, too long
      {"alone", 2, 16, 0, ""},           // no delimiter, n > 1
      {"x\ty\tz", 2, 16, 1, "y"},
  };
  for (const auto& c : cases) {
    // Every row expects a write, since a refusal here also empties the output.
    char output[32] = "untouched";
    EXPECT_EQ(GetTokenBounded(c.text, "\t", c.n, output, c.size), c.result) << c.text << " n=" << c.n;
    EXPECT_STREQ(output, c.output) << c.text << " n=" << c.n;
  }
}

// The piece has 10 characters and the stated size is 4, so only the terminating zero at the front
// is written. output[4] is the first byte beyond that size and must keep its fill.
TEST(GetTokenBounded, NeverWritesPastTheSize) {
  char output[8];
  memset(output, 'Z', sizeof output);
  EXPECT_EQ(GetTokenBounded("a\tlong piece", "\t", 2, output, 4), 0);
  EXPECT_EQ(output[0], '\0');
  EXPECT_EQ(output[4], 'Z');
}

// The two delimiter counters differ in where they begin and how they step: CountDelimitedItems
// sees a delimiter at the very start and moves on by one character, CountTokens skips the first
// character and moves on by the whole delimiter.
TEST(CountingFields, DelimitersAndPairs) {
  EXPECT_EQ(CountDelimitedItems("", ","), 0);
  EXPECT_EQ(CountDelimitedItems("a,b,c", ","), 3);
  EXPECT_EQ(CountDelimitedItems(",a", ","), 2);
  EXPECT_EQ(CountDelimitedItems("aaa", "aa"), 3);  // overlapping occurrences count

  EXPECT_EQ(CountTokens("", ","), 0);
  EXPECT_EQ(CountTokens("a,b,c", ","), 3);
  EXPECT_EQ(CountTokens(",a,b", ","), 2);  // a delimiter at the very start does not count
  EXPECT_EQ(CountTokens("a;;b", ";;"), 2);

  EXPECT_EQ(CountBracketedTokens("", ','), 0);
  // The comma between the brackets is skipped, which leaves the fields a, [b,c] and d.
  EXPECT_EQ(CountBracketedTokens("a,[b,c],d", ','), 3);
  EXPECT_EQ(CountQuotedTokens("", ','), 0);
  EXPECT_EQ(CountQuotedTokens("a,\"b,c\",d", ','), 3);
  EXPECT_EQ(CountQuotedTokens("a,b", ','), 2);
}

// Uncapped, the 5000 commas would give 5001 items and 5000 tokens; both loops stop as soon as the
// count is 1000.
TEST(CountingFields, StopAtAThousand) {
  std::string text(5000, ',');
  EXPECT_EQ(CountDelimitedItems(text.c_str(), ","), 1000);
  EXPECT_EQ(CountTokens(text.c_str(), ","), 1000);
}

TEST(GetQuotedToken, DelimitersInsideQuotesDoNotCount) {
  char output[64];
  EXPECT_EQ(GetQuotedTokenSimple("a, \"b,c\" ,d", ',', 2, output, sizeof output), 2);
  EXPECT_STREQ(output, "\"b,c\" ");  // leading white space skipped, quotes kept
  EXPECT_EQ(GetQuotedTokenSimple("a,\"b,c\",d", ',', 3, output, sizeof output), 3);
  EXPECT_STREQ(output, "d");
  // Field 5 does not exist, so the result is the number of fields, 2. A caller learns that its
  // field was found by comparing the result with n.
  EXPECT_EQ(GetQuotedTokenSimple("a,b", ',', 5, output, sizeof output), 2);
  EXPECT_STREQ(output, "");
  EXPECT_EQ(GetQuotedTokenSimple("", ',', 1, output, sizeof output), 0);
}

// With the escape flag set, the quote after the backslash does not close the field, so the comma
// after the third quote is the first one that splits. The backslash itself stays in the output.
TEST(GetQuotedToken, EscapedQuoteKeepsTheFieldOpen) {
  const char* text = "\"x\\\"y\",z";  // "x\"y",z
  char output[64];
  EXPECT_EQ(GetQuotedToken(text, ',', 1, output, sizeof output, 1), 1);
  EXPECT_STREQ(output, "\"x\\\"y\"");
  EXPECT_EQ(GetQuotedToken(text, ',', 2, output, sizeof output, 1), 2);
  EXPECT_STREQ(output, "z");
  // Without the escape the second quote closes and the third reopens: one field.
  EXPECT_EQ(GetQuotedToken(text, ',', 2, output, sizeof output, 0), 1);
  EXPECT_STREQ(output, "");
}

// A field that is too long is cut here, not refused as in GetToken: size 4 leaves three characters
// and the zero. The result is still 1, so it does not reveal the cut.
TEST(GetQuotedToken, CutsToTheOutputSize) {
  char output[8];
  memset(output, 'Z', sizeof output);
  EXPECT_EQ(GetQuotedTokenSimple("abcdefgh,x", ',', 1, output, 4), 1);
  EXPECT_STREQ(output, "abc");
  EXPECT_EQ(output[4], 'Z');
}

// Only the first character decides whether a text counts as quoted; then the first and last
// characters both go, whatever the last one is. That is why "ab with one leading quote becomes a.
TEST(StripQuotes, OnlyQuotedTextsLongerThanTwo) {
  const std::pair<const char*, const char*> cases[] = {
      {"\"abc\"", "abc"}, {"\"\"", "\"\""}, {"\"a", "\"a"}, {"plain", "plain"}, {"", ""}, {"\"ab", "a"},
  };
  for (const auto& [text, expected] : cases) {
    char output[16];
    StripQuotes(text, output);
    EXPECT_STREQ(output, expected) << text;
  }
}

}  // namespace
