// Fields of texts split at delimiters of any length.
#include <gtest/gtest.h>

#include "common/text_fields.h"

namespace {

// Each row gives a text, a delimiter, a field number from 1 and the field expected. An empty
// result stands both for an empty field ("a,,b", 2) and for a field that does not exist
// ("one::two::three", 4), so getField alone cannot tell the two apart. In "a:::b" the leftmost
// "::" is taken, which leaves ":b" as field 2.
TEST(TextFields, FieldsOfTexts) {
  struct Case {
    const char* text;
    const char* delimiter;
    int n;
    const char* field;
  } cases[] = {
      {"one::two::three", "::", 2, "two"},  {"one::two::three", "::", 4, ""},   {"one::two::three", "::", 3, "three"},
      {"one::two::three", "::", 0, ""},     {"a,,b", ",", 2, ""},               {"a,,b", ",", 3, "b"},
      {"", ",", 1, ""},                     {"abc", ",", 1, "abc"},             {",x", ",", 1, ""},
      {"a::b::", "::", 3, ""},              {"a:::b", "::", 2, ":b"},           {"A;B", ";", 1, "A"},
  };
  for (const auto& c : cases) EXPECT_EQ(zv::text::getField(c.text, c.delimiter, c.n), c.field) << c.text << " " << c.n;
  // Sixty tabs make 61 fields, but the count stops at 50.
  EXPECT_EQ(zv::text::countFields(std::string(60, '\t'), "\t"), 50);
  // An empty text is one field here, whereas CountTokens and CountDelimitedItems give 0 for it.
  EXPECT_EQ(zv::text::countFields("", "\t"), 1);
  EXPECT_EQ(zv::text::countFields("a\tb\tc", "\t"), 3);
  EXPECT_EQ(zv::text::countFields("a::b", "::"), 2);
}

// The last row has its markers side by side, so the empty text found there looks the same as a
// missing marker.
TEST(TextFields, TextBetweenMarkers) {
  struct Case {
    const char* text;
    const char* start;
    const char* end;
    const char* between;
  } cases[] = {
      {"Subject: hello\r\nTo: x\r\n", "Subject: ", "\r\n", "hello"},
      {"Reply-To: a@x\r\nTo: b@x\r\n", "To: ", "\r\n", "a@x"},  // the first occurrence, inside Reply-To
      {"Subject: hello", "Subject: ", "\r\n", ""},                   // no end marker after the start
      {"\r\nSubject: hello", "Subject: ", "\r\n", ""},               // an end marker only before it
      {"subject: hello\r\n", "Subject: ", "\r\n", ""},               // markers are found with case
      {"boundary=\"abc\"; x", "boundary=\"", "\"", "abc"},
      {"Subject: \r\n", "Subject: ", "\r\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(zv::text::getTextBetween(c.text, c.start, c.end), c.between) << c.text;
}

}  // namespace
