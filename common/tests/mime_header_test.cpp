// The MIME header reader: structured values with their parameters, and each
// named reading of one parameter over the same header lines.
#include "common/mime_header.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zv::mime::Parameters;

TEST(MimeHeader, ValuesAndParametersQuotedOrNot) {
  struct Case {
    const char* text;
    const char* value;
    Parameters parameters;
  } cases[] = {
      {"text/plain", "text/plain", {}},
      {" multipart/mixed ; boundary=abc ", "multipart/mixed", {{"boundary", "abc"}}},
      {"multipart/mixed; Boundary=\"a;b c\"; charset=us-ascii",
       "multipart/mixed",
       {{"Boundary", "a;b c"}, {"charset", "us-ascii"}}},
      {"attachment; filename=\"say \\\"hi\\\".txt\"", "attachment", {{"filename", "say \"hi\".txt"}}},
      {"text/plain; =x; novalue; name= \"spaced\" \r\n", "text/plain", {{"name", "spaced"}}},
      {"x/y; a=\"unclosed", "x/y", {{"a", "unclosed"}}},
  };
  for (const Case& c : cases) {
    std::string value;
    Parameters parameters;
    zv::mime::ParseValueWithParameters(c.text, value, parameters);
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(parameters, c.parameters) << c.text;
  }
}

TEST(MimeHeader, TypeThroughItsFirstSemicolon) {
  EXPECT_EQ(zv::mime::TypeThroughSemicolon("text/plain; charset=x; y=z"), "text/plain;");
  EXPECT_EQ(zv::mime::TypeThroughSemicolon("Text/HTML;"), "Text/HTML;");
  EXPECT_EQ(zv::mime::TypeThroughSemicolon("multipart/mixed"), "multipart/mixed");
  EXPECT_EQ(zv::mime::TypeThroughSemicolon(""), "");
}

TEST(MimeHeader, EachReadingOfABoundaryLine) {
  constexpr const char* kNone = "<none>";
  struct Case {
    const char* line;
    const char* asWritten;
    const char* quoteAfterName;
    const char* firstQuotedInLine;
  } cases[] = {
      {"Content-Type: multipart/mixed; boundary=\"b1\"\r\n", "b1", "b1", "b1"},
      {"\tBOUNDARY=\"b1\"; charset=\"x\"\n", "b1", "b1", "b1"},
      {"Content-Type: multipart/mixed; boundary=b2; x=1\r\n", "b2", "b2; x=1\r", kNone},
      {"Content-Type: multipart/mixed; boundary=b2", "b2", kNone, kNone},
      {"name=\"n\"; boundary=b3\n", "b3", "b3", "n"},
      {"boundary=b4; name=\"n\"\n", "b4", "n", "n"},
      {"boundary=\"open-ended\n", "open-ended\n", "open-ended", kNone},
      {"boundary=\"\"\n", "", kNone, ""},
      {"boundary=\n", "", kNone, kNone},
      {"Content-Type: text/plain; charset=\"x\"\n", kNone, kNone, kNone},
  };
  auto read = [](const char* line, const zv::mime::ParameterReading& reading) {
    std::string value = "untouched";
    if (!zv::mime::ReadParameter(line, "boundary", reading, value)) return std::string(value == "untouched" ? kNone : "changed on failure");
    return value;
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read(c.line, zv::mime::kValueAsWritten), c.asWritten) << c.line;
    EXPECT_EQ(read(c.line, zv::mime::kQuoteAfterName), c.quoteAfterName) << c.line;
    EXPECT_EQ(read(c.line, zv::mime::kFirstQuotedInLine), c.firstQuotedInLine) << c.line;
  }
}

}  // namespace
