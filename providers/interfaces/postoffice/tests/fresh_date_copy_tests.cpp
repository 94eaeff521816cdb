// The welcome-message copy: which header lines change, where a missing
// Date: goes, and that everything else keeps its bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "providers/interfaces/postoffice/fresh_date_copy.h"
#include "providers/interfaces/postoffice/tests/postoffice_ops_support.h"

namespace zv::pofront {
namespace {

using namespace std::string_literals;

// The messages are std::string rather than char pointers so that a case can carry a NUL byte in
// its body.
struct DateCase {
  const char* what;
  std::string message;
  std::string expected;  // with the date "NOW"
};

// A Date: line that is added or replaced ends in CRLF even in an LF message, and the empty line
// after an added one becomes CRLF too: "From: a\n\nbody\n" turns into "From: a\nDate:
// NOW\r\n\r\nbody\n". The look-alike case also fixes that "Date:z", with no space after the colon,
// does not count as a date.
TEST(WithFreshDate, ChangesOnlyTheDateLineOrAddsOneWhereTheHeaderEnds) {
  // 5010 bytes with its name and line end, to show that a header line of that length comes through
  // uncut.
  const std::string longLine = "X-Long: " + std::string(5000, 'a') + "\r\n";
  const DateCase cases[] = {
      {"dated header", "From: a\r\nDate: Mon, 1 Jan 2001\r\nSubject: s\r\n\r\nbody\r\nDate: in body\r\n",
       "From: a\r\nDate: NOW\r\nSubject: s\r\n\r\nbody\r\nDate: in body\r\n"},
      {"any case, LF lines", "date: old\nFrom: a\n\nbody\n", "Date: NOW\r\nFrom: a\n\nbody\n"},
      {"every Date: line of the header", "Date: 1\r\nDATE: 2\r\n\r\n", "Date: NOW\r\nDate: NOW\r\n\r\n"},
      {"undated header", "From: a\r\nSubject: s\r\n\r\nbody", "From: a\r\nSubject: s\r\nDate: NOW\r\n\r\nbody"},
      {"undated LF header", "From: a\n\nbody\n", "From: a\nDate: NOW\r\n\r\nbody\n"},
      {"look-alikes are no Date: line", "Dated: x\r\nX-Date: y\r\nDate:z\r\n\r\n",
       "Dated: x\r\nX-Date: y\r\nDate:z\r\nDate: NOW\r\n\r\n"},
      {"no empty line, undated", "From: a\r\n", "From: a\r\nDate: NOW\r\n\r\n"},
      {"no empty line, dated", "Date: x\r\nFrom: a", "Date: NOW\r\nFrom: a"},
      {"empty template", "", "Date: NOW\r\n\r\n"},
      {"body bytes kept", "From: a\r\n\r\n\0\xff\r\nDate: b\r\n\r\n"s,
       "From: a\r\nDate: NOW\r\n\r\n\0\xff\r\nDate: b\r\n\r\n"s},
      {"long header line", longLine + "\r\nbody", longLine + "Date: NOW\r\n\r\nbody"},
  };
  // EXPECT rather than ASSERT, so one failing case does not hide the ones after it.
  for (const DateCase& c : cases) EXPECT_EQ(WithFreshDate(c.message, "NOW"), c.expected) << c.what;
}

class CopyWithFreshDateFiles : public ::testing::Test {
 protected:
  // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and is
  // copied to folder_ only afterwards.
  void SetUp() override {
    char pattern[] = "/tmp/fresh_date_copy.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  // The error_code overload keeps a failed cleanup from throwing out of the fixture.
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string path(const char* name) const { return folder_ + "/" + name; }
  // The stream is a temporary, so the file is flushed and closed when the statement ends and can
  // be read straight away.
  static void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  std::string folder_;
};

// The template is stored as DEFAULT.MAI but asked for as default.mai, so this also covers finding
// the source whatever its case.
TEST_F(CopyWithFreshDateFiles, ReplacesTheDestinationWithTheTemplateDatedNow) {
  write(path("DEFAULT.MAI"), "From: admin\r\nDate: old\r\n\r\nWelcome\r\n");
  // Longer than the new text, so that an overwrite without truncation would leave a visible tail.
  write(path("copy.mai"), "an older copy that is much longer than the new one\r\n");
  ASSERT_EQ(CopyWithFreshDate(path("default.mai"), path("copy.mai")), 1);
  std::string copy = read(path("copy.mai"));
  EXPECT_TRUE(fronttest::isFreshlyDated(copy, "From: admin\r\n", "\r\nWelcome\r\n")) << copy;
  // Written whole: no temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 2);
}

TEST_F(CopyWithFreshDateFiles, MissingSourceOrUnwritableDestinationGivesZeroAndWritesNothing) {
  EXPECT_EQ(CopyWithFreshDate(path("missing.mai"), path("copy.mai")), 0);
  EXPECT_FALSE(std::filesystem::exists(path("copy.mai")));
  // With a readable template now in place, the 0 below can come only from the missing destination
  // folder.
  write(path("DEFAULT.MAI"), "Subject: hi\r\n\r\n");
  EXPECT_EQ(CopyWithFreshDate(path("DEFAULT.MAI"), path("no-such-folder/copy.mai")), 0);
}

}  // namespace
}  // namespace zv::pofront
