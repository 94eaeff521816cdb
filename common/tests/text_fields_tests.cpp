// Fields of texts split at delimiters of any length.
#include <gtest/gtest.h>

#include "common/text_fields.h"

namespace {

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
  EXPECT_EQ(zv::text::countFields(std::string(60, '\t'), "\t"), 50);
  EXPECT_EQ(zv::text::countFields("", "\t"), 1);
  EXPECT_EQ(zv::text::countFields("a\tb\tc", "\t"), 3);
  EXPECT_EQ(zv::text::countFields("a::b", "::"), 2);
}

}  // namespace
