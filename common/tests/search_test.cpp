// Searching, marker extraction and replacing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/replace.h"
#include "common/search.h"
namespace {

TEST(Search, SubstringsWithAndWithoutCase) {
  EXPECT_EQ(FindSubstringIndex("postoffice", "office"), 4);
  EXPECT_EQ(FindSubstringIndex("postoffice", "mail"), -1);

  const char* text = "Subject: Hello";
  EXPECT_EQ(StrStrNoCase(text, "hello"), text + 9);
  EXPECT_EQ(StrStrNoCase(text, ""), nullptr);
  EXPECT_EQ(StrStrNoCase("ab", "abc"), nullptr);
  EXPECT_EQ(StrStrNoCaseLen(text, "SUBJECT-ignored", 7), text);
  EXPECT_EQ(StrStrNoCaseLen(text, "x", 0), nullptr);
  EXPECT_EQ(StrStrNoCaseBounded(text, "hello", 14), text + 9);
  EXPECT_EQ(StrStrNoCaseBounded(text, "hello", 13), nullptr);  // would run past the first n
  EXPECT_EQ(StrStrNoCaseBounded(text, "subject", 100), text);
}

TEST(Search, BytesInAnArea) {
  const unsigned char area[] = {0, 1, 2, 0, 3, 4};
  const unsigned char needle[] = {0, 3};
  EXPECT_EQ(FindBytes(area, 6, needle, 2), area + 3);
  EXPECT_EQ(FindBytes(area, 4, needle, 2), nullptr);
  EXPECT_EQ(FindBytes(area, 0, needle, 2), nullptr);
}

TEST(Extract, PieceBetweenMarkers) {
  const char* text = "<A>one</A><B>two</B>";
  char output[32] = "untouched";
  EXPECT_EQ(ExtractBetween(text, "<B>", "</B>", output), text + strlen(text));
  EXPECT_STREQ(output, "two");
  EXPECT_EQ(ExtractBetween(text, "", "</A>", output), text + 10);
  EXPECT_STREQ(output, "<A>one");

  strcpy(output, "untouched");
  EXPECT_EQ(ExtractBetween(text, "<C>", "</C>", output), nullptr);
  EXPECT_EQ(ExtractBetween(text, "<A>", "</C>", output), nullptr);
  EXPECT_STREQ(output, "untouched");

  EXPECT_EQ(ExtractTagged(text, "<A>", "</A>", output), 1);
  EXPECT_STREQ(output, "one");
  EXPECT_EQ(ExtractTagged(text, "<A>", "</X>", output), 0);

  int length = -1;
  char* piece = ExtractTaggedAlloc(text, "<B>", "</B>", &length);
  ASSERT_NE(piece, nullptr);
  EXPECT_STREQ(piece, "two");
  EXPECT_EQ(length, 3);
  free(piece);
  EXPECT_EQ(ExtractTaggedAlloc(text, "<X>", "</B>", &length), nullptr);
  EXPECT_EQ(length, 0);
}

TEST(Extract, BoundedKeepsToTheSize) {
  const char* text = "<STATUS>SUCCESS</STATUS>";
  char output[16] = "untouched";
  EXPECT_EQ(ExtractBetweenBounded(text, "<STATUS>", "</STATUS>", output, 8), text + strlen(text));
  EXPECT_STREQ(output, "SUCCESS");
  strcpy(output, "untouched");
  EXPECT_EQ(ExtractBetweenBounded(text, "<STATUS>", "</STATUS>", output, 7), nullptr);
  EXPECT_STREQ(output, "untouched");
  // An end marker inside the start marker does not end the piece.
  EXPECT_NE(ExtractBetweenBounded("<AA>x</AA>", "<AA>", "A>", output, sizeof output), nullptr);
  EXPECT_STREQ(output, "x</A");
  // With an empty start marker the end marker is looked for from the second character.
  EXPECT_NE(ExtractBetweenBounded("/x/", "", "/", output, sizeof output), nullptr);
  EXPECT_STREQ(output, "/x");
  EXPECT_EQ(ExtractBetweenBounded("", "", "/", output, sizeof output), nullptr);
}

TEST(Replace, EveryOccurrenceInOnePass) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    bool ignoreCase;
    int count;
    const char* result;
  };
  const Case cases[] = {
      {"a b c", " ", "\r\n", false, 2, "a\r\nb\r\nc"},
      {"aaa", "a", "aa", false, 3, "aaaaaa"},  // replacements are not searched again
      {"\\Seen \\RECENT \\Recent", "\\recent", "", true, 2, "\\Seen  "},
      {"\\Seen \\RECENT", "\\recent", "", false, 0, "\\Seen \\RECENT"},
      {"abc", "", "x", false, 0, "abc"},
  };
  for (const auto& c : cases) {
    char buffer[8192];
    strcpy(buffer, c.text);
    int count = c.ignoreCase ? ReplaceAllNoCase(buffer, c.from, c.to) : ReplaceAll(buffer, c.from, c.to);
    EXPECT_EQ(count, c.count) << c.text;
    EXPECT_STREQ(buffer, c.result) << c.text;
  }
}

TEST(Replace, ResultThatWouldNotFitLeavesTheTextAlone) {
  static char buffer[8192 + 64];
  std::string text = std::string(8190, 'b') + "a";
  strcpy(buffer, text.c_str());
  memset(buffer + 8192, 'Z', 64);
  EXPECT_EQ(ReplaceAll(buffer, "a", "cc"), -1);  // 8192 characters: one too many
  EXPECT_EQ(std::string(buffer), text);
  EXPECT_EQ(buffer[8192], 'Z');
  EXPECT_EQ(ReplaceAllNoCase(buffer, "A", "c"), 1);  // 8191 characters fit
  EXPECT_EQ(std::string(buffer), std::string(8190, 'b') + "c");
}

TEST(Replace, CopyIntoSecondBuffer) {
  char output[4096];
  EXPECT_EQ(ReplaceAllCopy("a-b-c", "-", "+", output), 2);
  EXPECT_STREQ(output, "a+b+c");
  EXPECT_EQ(ReplaceAllCopy("abc", "-", "+", output), 0);
  EXPECT_STREQ(output, "abc");
  std::string longText(3000, '-');
  EXPECT_EQ(ReplaceAllCopy(longText.c_str(), "-", "--", output), 3000);
  EXPECT_EQ(strlen(output), 4095u);
}

TEST(Replace, InsertAfterMarker) {
  char buffer[64] = "<DATA><METHOD>PING</METHOD></DATA>";
  EXPECT_EQ(InsertAfterMarker(buffer, "<data>", "<X/>"), 1);
  EXPECT_STREQ(buffer, "<DATA><X/><METHOD>PING</METHOD></DATA>");
  EXPECT_EQ(InsertAfterMarker(buffer, "<none>", "!"), 0);
  EXPECT_STREQ(buffer, "<DATA><X/><METHOD>PING</METHOD></DATA>!");
}

}  // namespace
