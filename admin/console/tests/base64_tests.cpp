// The console's Base64 class: encoded lengths and line breaks by file size,
// decoding with every kind of line end, bad text, and the new file it
// writes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "admin/console/base64_class.h"
#include "admin/console/tests/console_test_home.h"
#include "platform/automation/automation_error.h"
#include "testsupport/files.h"

namespace consoletest {
namespace {

using zv::automation::AutomationError;
using zv::console::Base64;

// Checks Base64 by round trips and fixed texts. The data made here steps by 37, an odd number, so
// its first 256 bytes all differ (11, 48, 85 and so on) and a lost or shifted byte shows up in a
// comparison. Encoded text is measured with lineLengths and decoded again, and the file tests work
// on named files under home(). Errors are expected as AutomationError.
std::string bytesOf(size_t n) {
  std::string data;
  for (size_t i = 0; i < n; ++i) data += static_cast<char>((i * 37 + 11) & 0xFF);
  return data;
}

// The text's line lengths (without CR LF) and whether it ends with one.
std::vector<size_t> lineLengths(const std::string& text, bool& endsWithBreak) {
  // "ab\r\ncd" gives {2, 2} and false, "ab\r\n" gives {2} and true; an empty text has no lines.
  std::vector<size_t> lengths;
  size_t start = 0;
  endsWithBreak = false;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lengths.push_back(text.size() - start);
      break;
    }
    lengths.push_back(end - start);
    start = end + 2;
    endsWithBreak = start == text.size();
  }
  return lengths;
}

TEST(Base64Class, FilesEncodeInLinesOfSeventySix) {
  Base64 base64;
  struct Case {
    size_t bytes;
    std::vector<size_t> lines;
    bool endsWithBreak;
  };
  // 57 bytes fill one line, as 57 / 3 * 4 = 76. The table fixes an uneven rule for the last break:
  // one full line (57) ends without it, two full lines (114) end with it, and a short last line
  // ends without it.
  const Case cases[] = {
      {1, {4}, false}, {2, {4}, false}, {3, {4}, false}, {57, {76}, false},
      {58, {76, 4}, false}, {114, {76, 76}, true}, {115, {76, 76, 4}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string file = home() + "/encode-" + std::to_string(c.bytes);
    testsupport::WriteBytes(file, bytesOf(c.bytes));
    std::string text = base64.encodeFromFile(file);
    bool endsWithBreak = false;
    EXPECT_EQ(lineLengths(text, endsWithBreak), c.lines);
    EXPECT_EQ(endsWithBreak, c.endsWithBreak);
    auto back = base64.decodeArr(text);
    EXPECT_EQ(std::string(back.begin(), back.end()), bytesOf(c.bytes));
  }
  testsupport::WriteBytes(home() + "/one-byte", "M");
  EXPECT_EQ(base64.encodeFromFile(home() + "/one-byte"), "TQ==");
  testsupport::WriteBytes(home() + "/empty-file", "");
  // An empty file and a missing one both give "", so a caller cannot tell them apart by the
  // result.
  EXPECT_EQ(base64.encodeFromFile(home() + "/empty-file"), "");
  EXPECT_EQ(base64.encodeFromFile(home() + "/no-such-file"), "");
}

TEST(Base64Class, DecodingSkipsEveryLineEndAndRefusesWhatIsNoBase64) {
  Base64 base64;
  const std::string data = bytesOf(120);
  std::string encoded = base64.encodeArr(std::vector<uint8_t>(data.begin(), data.end()));
  // 120 bytes make 160 characters, more than two lines of 76. Neither replacement text contains CR
  // LF, so both loops come to an end.
  std::string unix = encoded, spaced = encoded;
  for (size_t at; (at = unix.find("\r\n")) != std::string::npos;) unix.replace(at, 2, "\n");
  for (size_t at; (at = spaced.find("\r\n")) != std::string::npos;) spaced.replace(at, 2, " \t ");
  for (const std::string& text : {encoded, unix, spaced}) {
    auto bytes = base64.decodeArr(text);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), data);
  }
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"TQ==", {'M'}}, {"TWE=", {'M', 'a'}}, {"TWFu", {'M', 'a', 'n'}},
      // Five characters: three bytes, the lone last character carries none.
      {"TWFuT", {'M', 'a', 'n'}},
  };
  for (const Case& c : cases) EXPECT_EQ(base64.decodeArr(c.text), c.bytes) << c.text;
  // Text without a single Base64 digit (empty, only padding, only a line end) is an error for
  // decodeArr, while decode answers "" for an empty text.
  for (const char* bad : {"TW-u", "TWFu!", "", "==", "\r\n"}) EXPECT_THROW(base64.decodeArr(bad), AutomationError) << bad;
  EXPECT_EQ(base64.decode(""), "");
  // Windows-1252 bytes come back as text.
  EXPECT_EQ(base64.decode("6Q=="), "\xC3\xA9");
}

TEST(Base64Class, DecodeToFileMakesANewFileOnly) {
  Base64 base64;
  const std::string file = home() + "/decoded.bin";
  // A file left by an earlier run would make the first decode fail.
  testsupport::RemoveTree(file);
  base64.decodeToFile("TWFu", file);
  EXPECT_EQ(testsupport::ReadBytes(file), "Man");
  try {
    base64.decodeToFile("TQ==", file);
    FAIL() << "an existing file was overwritten";
  } catch (const AutomationError& error) {
    // The literal does not fit a signed 32-bit integer and is therefore unsigned; the cast makes
    // it the negative number the error is compared as.
    EXPECT_EQ(error.info().number, static_cast<int32_t>(0x800403E8));
    EXPECT_EQ(error.info().source, "Base64.DecodeToFile");
    EXPECT_EQ(error.info().description, "File already exists.");
  }
  // The refused call must leave the first content in place.
  EXPECT_EQ(testsupport::ReadBytes(file), "Man");
  // Bad text writes no file.
  EXPECT_THROW(base64.decodeToFile("!!", home() + "/never.bin"), AutomationError);
  EXPECT_FALSE(testsupport::Exists(home() + "/never.bin"));
}

}  // namespace
}  // namespace consoletest
