// The line decoders, the boundary of a header line, the scanner's command
// line as an argument list and the verdict by exit code, as tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filters/antivirus/command_line.h"
#include "filters/antivirus/part_decoders.h"
#include "filters/antivirus/scanner_run.h"

namespace {

using namespace zv::antivirus;

TEST(GetBoundary, Cases) {
  struct Case {
    const char* line;
    bool found;
    const char* boundary;
  };
  const Case cases[] = {
      {"Content-Type: multipart/mixed; boundary=\"abc\"\r\n", true, "abc"},
      {"\tBOUNDARY=\"=_x y\"; charset=x\r\n", true, "=_x y"},
      {"Content-Type: multipart/mixed; boundary=abc\n", true, "abc"},
      {"Content-Type: multipart/mixed; boundary=abc\r\n", true, "abc\r"},  // the CR stays
      {"Content-Type: multipart/mixed; boundary=abc", false, ""},          // no line feed
      {"Content-Type: multipart/mixed; boundary=\"abc\r\n", true, "abc\r"},  // no closing quote
      {"Content-Type: multipart/mixed; boundary=abc; x=\"q\"\r\n", true, "q"},  // a later quote decides
      {"Content-Type: text/plain\r\n", false, ""},
      {"Content-Type: multipart/mixed; boundary=\"\"\r\n", false, ""},
  };
  for (const Case& c : cases) {
    std::string boundary = "untouched";
    EXPECT_EQ(GetBoundary(c.line, boundary), c.found) << c.line;
    EXPECT_EQ(boundary, c.found ? c.boundary : "untouched") << c.line;
  }
}

TEST(UudecodeLine, Cases) {
  struct Case {
    const char* line;
    std::string bytes;
  };
  const Case cases[] = {
      {"#0V%T", "Cat"},
      {"%:&5L;&\\`", "hello"},
      {"`", ""},                 // count 0 ends
      {"", ""},
      {"&:&5L", "hel"},          // the line holds fewer bytes than it counts: none made up
      {"!80``", "a"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(UudecodeLine(c.line, out), static_cast<int>(c.bytes.size())) << c.line;
    EXPECT_EQ(out, c.bytes) << c.line;
  }
}

TEST(DecodeQuotedPrintableLine, Cases) {
  struct Case {
    const char* line;
    const char* decoded;
  };
  const Case cases[] = {
      {"a=3Db\r\n", "a=b\r\n"},
      {"soft=\r\n", "soft"},
      {"soft=\n", "soft"},
      {"=3d=C3=a9\n", "=\xC3\xA9\r\n"},     // hex digits in either case
      {"x=3D\n", "x=\r\n"},                   // an escape that ends the line
      {"ab=c\n", "ab=c\r\n"},                 // "=" second to last stays
      {"a=zzb\n", "azzb\r\n"},                // "=" without hex digits is dropped
      {"plain", "plain\r\n"},
      {"\r\n", "\r\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    DecodeQuotedPrintableLine(c.line, out);
    EXPECT_EQ(out, c.decoded) << c.line;
  }
}

TEST(DecodeBase64Line, Cases) {
  struct Case {
    std::string line;
    std::string bytes;
  };
  const Case cases[] = {
      {"SGVsbG8=\r\n", "Hello"},
      {"SGVsbG8sIHdvcmxk\n", "Hello, world"},
      {"SGV*bG8=\n", ""},  // outside the alphabet: nothing
      {"\r\n", ""},
      // A line far longer than any fixed buffer still decodes whole.
      {[] { std::string s; for (int i = 0; i < 1000; ++i) s += "QUFB"; return s + "\n"; }(), std::string(3000, 'A')},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(DecodeBase64Line(c.line, out), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(out, c.bytes);
  }
}

TEST(ScannerCommand, WordsAndReplacements) {
  struct Case {
    const char* parameters;
    const char* agent;
    const char* file;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"[AGENT] --no-summary [FILENAME]", "/opt/scan/bin/scan", "/s/M.MAI/1.ATT",
       {"/opt/scan/bin/scan", "--no-summary", "/s/M.MAI/1.ATT"}},
      {"[AGENT]  -x   [FILENAME]", "/opt/my scanner/scan", "/my scratch/M.MAI/2.ATT",
       {"/opt/my scanner/scan", "-x", "/my scratch/M.MAI/2.ATT"}},
      {"\"[AGENT]\" --opt \"a b\" --file=[FILENAME]", "/a", "/f 1", {"/a", "--opt", "a b", "--file=/f 1"}},
      {"[AGENT] \"\" x\"y z\"w", "/a", "/f", {"/a", "", "xy zw"}},
      // Case-sensitive markers; a name with shell characters stays one word.
      {"[agent] [FILENAME];rm", "/a", "/f$(x)", {"[agent]", "/f$(x);rm"}},
      {"", "/a", "/f", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildScannerCommand(c.parameters, c.agent, c.file), c.words) << c.parameters;
  EXPECT_EQ(CommandLineText({"/opt/my scanner/scan", "-x", ""}), "\"/opt/my scanner/scan\" -x \"\"");
}

TEST(ExitCodeVerdict, Cases) {
  struct Case {
    const char* codes;
    bool inclusive;
    long code;
    int infected;
  };
  const Case cases[] = {
      {"0 1", false, 0, 0}, {"0 1", false, 1, 0}, {"0 1", false, 2, 1}, {"0 1", false, 10, 1},
      {"0 1", true, 0, 1},  {"0 1", true, 1, 1},  {"0 1", true, 2, 0},  {"0 1", true, 10, 0},
      {"ANY", false, 0, 0}, {"ANY", false, 3, 1}, {"any", true, 0, 0},  {"Any", true, -1, 1},
      {"", false, 0, 1},    {"", true, 0, 1},     {"1", true, 11, 0},   {"10 20", true, 20, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VerdictByExitCode(c.codes, c.inclusive, c.code), c.infected)
        << c.codes << " inclusive " << c.inclusive << " code " << c.code;
  EXPECT_EQ(IsCodeInList("0 1", "1", " "), 1);
  EXPECT_EQ(IsCodeInList("0 10", "1", " "), 0);
  EXPECT_EQ(IsCodeInList("5", "5", " "), 1);
}

}  // namespace
