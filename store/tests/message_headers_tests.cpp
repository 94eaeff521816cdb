// Header values and parameters, header line rewrites, bodies and the header
// encoding of message files.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "store/api/file_replace.h"
#include "store/api/header_rewrite.h"
#include "store/api/message_headers.h"
#include "store/items/item_body.h"
#include "store/tests/message_fixtures.h"
#include "store/xml/xml_text.h"

namespace zv::store {
namespace {

using storetest::ReadBytes;
using storetest::WriteBytes;

// A missing colon gives 0 and an emptied output: out still holds "Hello" from the call before, so
// the check for "" shows that the failing call clears it.
TEST(HeaderValues, ValueAfterTheColon) {
  char out[64];
  EXPECT_EQ(GetHeaderValue(out, sizeof out, "Subject:   Hello"), 1);
  EXPECT_STREQ(out, "Hello");
  EXPECT_EQ(GetHeaderValue(out, sizeof out, "no colon here"), 0);
  EXPECT_STREQ(out, "");
  char small[4];
  // Four bytes hold three characters and the terminator, so "abcdef" comes back as "abc". The
  // result is still 1: this function cuts a long value without telling the caller.
  EXPECT_EQ(GetHeaderValue(small, sizeof small, "To: abcdef"), 1);
  EXPECT_STREQ(small, "abc");
  EXPECT_STREQ(SkipBlanks(" \t x"), "x");
  // The end is a pointer to the semicolon itself, not past it.
  EXPECT_STREQ(FindValueEnd("abc;d"), ";d");
}

// The name is passed with its equals sign and matched in any case. An unquoted value runs to the
// semicolon or the line end and keeps its inner blanks, as "my file.txt" does; a value of blanks
// alone counts as not found.
TEST(HeaderValues, ParametersQuotedAndUnquoted) {
  struct Case {
    const char* header;
    const char* name;
    int found;
    const char* value;
  } cases[] = {
      {"multipart/mixed; boundary=\"abc\"; charset=x", "boundary=", 1, "abc"},
      {"multipart/mixed; BOUNDARY=abc;x", "boundary=", 1, "abc"},
      {"text/plain; name=my file.txt\r\n", "name=", 1, "my file.txt"},
      {"text/plain; boundary=   ", "boundary=", 0, ""},
      {"text/plain", "boundary=", 0, ""},
  };
  for (const Case& c : cases) {
    char out[64] = "";
    EXPECT_EQ(GetHeaderParameter(c.header, c.name, out, sizeof out), c.found) << c.header;
    if (c.found) {
      EXPECT_STREQ(out, c.value) << c.header;
    }
  }
}

// Here the name is passed without the equals sign, and an unquoted value ends at the first blank:
// "report.txt size=10" gives "report.txt". Only quotes let a blank into the value, unlike with
// GetHeaderParameter.
TEST(HeaderValues, QuotedParameterNeedsItsClosingQuote) {
  char out[32];
  EXPECT_EQ(GetQuotedParameter("filename=report.txt size=10", "filename", out, sizeof out), 1);
  EXPECT_STREQ(out, "report.txt");
  EXPECT_EQ(GetQuotedParameter("FileName=\"my report.txt\"; x", "filename", out, sizeof out), 1);
  EXPECT_STREQ(out, "my report.txt");
  // The missing quote is told on stdout as well as by the result 0, so the capture has to start
  // before the call.
  testing::internal::CaptureStdout();
  EXPECT_EQ(GetQuotedParameter("filename=\"open", "filename", out, sizeof out), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No closing quotation for attachment\n");
  char tiny[4];
  // "long.txt" needs nine bytes with its terminator. With four the call fails, where
  // GetHeaderValue would hand back a cut value.
  EXPECT_EQ(GetQuotedParameter("filename=long.txt", "filename", tiny, sizeof tiny), 0);
}

// A max of -1 sets no limit, while 3 stops "abcdef" after "abc". The equals sign, question mark
// and underscore have a meaning of their own in encoded header words, so they are escaped although
// they are printable; the blank stays as it is.
TEST(HeaderValues, QuotedPrintableOfHeaderText) {
  struct Case {
    const char* in;
    int max;
    const char* out;
  } cases[] = {{"\xE9", -1, "=E9"}, {"_", -1, "=5F"}, {"a b", -1, "a b"}, {"=?\x7F\x01", -1, "=3D=3F=7F=01"},
               {"abcdef", 3, "abc"}};
  for (const Case& c : cases) {
    char out[64];
    EXPECT_EQ(EncodeQuotedPrintable(c.in, c.max, out), 1);
    EXPECT_STREQ(out, c.out);
  }
  // An output too small keeps whole characters and says so.
  char small[6] = "#####";
  // "ab=E9" and its terminator take six bytes. With five the whole escape is dropped rather than
  // cut to "=E", and the filler of # signs shows that the call itself ends the string after "ab".
  EXPECT_EQ(EncodeQuotedPrintable("ab\xE9", -1, std::span<char>(small, 5)), 0);
  EXPECT_STREQ(small, "ab");
  EXPECT_EQ(EncodeQuotedPrintable("ab\xE9", -1, std::span<char>(small, 6)), 1);
  EXPECT_STREQ(small, "ab=E9");
}

TEST(HeaderRewriteBatches, FilesAreReplacedOnlyAtCommit) {
  const std::string folder = storetest::FreshFolder("header-batch");
  const std::string first = folder + "/" + storetest::MessageName(1);
  const std::string second = folder + "/" + storetest::MessageName(2);
  const std::string third = folder + "/" + storetest::MessageName(3);
  WriteBytes(first, "From: a\r\nX-Read: 0\r\n\r\nbody one\r\n");
  WriteBytes(second, "From: b\r\n\r\nbody two\r\n");
  WriteBytes(third, "From: c\r\n\r\nbody three\r\n");
  // The edit works on whole lines that carry their own CR LF. The empty line is not among them, so
  // a line pushed at the back lands last in the header, as the second file shows.
  auto setRead = [](MessageHeaderLines& header) {
    for (std::string& line : header.lines)
      if (IsHeaderNamed(line, "X-Read")) {
        line = "X-Read: 1\r\n";
        return;
      }
    header.lines.push_back("X-Read: 1\r\n");
  };
  {
    HeaderRewriteBatch batch;
    EXPECT_EQ(batch.Add(first, setRead), HeaderRewrite::Rewritten);
    EXPECT_EQ(batch.Add(second, setRead), HeaderRewrite::Rewritten);
    // An edit that changes nothing is not queued, and a file that cannot be read does not spoil
    // the batch. That is why the commit below counts 2 of the four files added.
    EXPECT_EQ(batch.Add(third, [](MessageHeaderLines&) {}), HeaderRewrite::Unchanged);
    EXPECT_EQ(batch.Add(folder + "/missing.MAI", setRead), HeaderRewrite::CannotRead);
    // Nothing is replaced before the commit.
    EXPECT_EQ(ReadBytes(first), "From: a\r\nX-Read: 0\r\n\r\nbody one\r\n");
    EXPECT_EQ(batch.Commit(), 2);
  }
  EXPECT_EQ(ReadBytes(first), "From: a\r\nX-Read: 1\r\n\r\nbody one\r\n");
  EXPECT_EQ(ReadBytes(second), "From: b\r\nX-Read: 1\r\n\r\nbody two\r\n");
  EXPECT_EQ(ReadBytes(third), "From: c\r\n\r\nbody three\r\n");
  {
    // A batch given up leaves the files and no temporary file behind.
    HeaderRewriteBatch batch;
    // The batch goes out of scope without a commit, which must drop the queued rewrite.
    EXPECT_EQ(batch.Add(third, setRead), HeaderRewrite::Rewritten);
  }
  EXPECT_EQ(ReadBytes(third), "From: c\r\n\r\nbody three\r\n");
  // Counts every regular file in the folder, so a temporary file left by either batch would make
  // it more than the three messages.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file();
  EXPECT_EQ(files, 3);
}

// Gives 0 when the path cannot be read.
ino_t InodeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A change that keeps every line's length within one sector is written over
// the old bytes (the file keeps its inode); any other is a new file.
TEST(HeaderRewriteBatches, SameLengthChangesAreWrittenInPlace) {
  const std::string folder = storetest::FreshFolder("header-in-place");
  // "X-P: ", the 495 characters and CR LF fill bytes 0 to 501, and "X-Read: " fills 502 to 509.
  // The value "0abc" then lies at 510 to 513, with the 512-byte sector's end in its middle.
  // Changing it to "1abd" alters its first and last byte, one on each side.
  const std::string padding(495, 'p');
  const struct {
    const char* name;
    std::string before;
    std::string value;  // the new X-Read value
    std::string after;
    bool inPlace;
  } cases[] = {
      {"one byte", "From: a\r\nX-Read: 0\r\n\r\nbody\r\n", "1", "From: a\r\nX-Read: 1\r\n\r\nbody\r\n", true},
      {"longer value", "X-Read: 0\r\n\r\nbody\r\n", "10", "X-Read: 10\r\n\r\nbody\r\n", false},
      {"no line yet", "From: a\r\n\r\nbody\r\n", "1", "From: a\r\nX-Read: 1\r\n\r\nbody\r\n", false},
      // Bytes 510 and 513 of the file: a change across a sector's end.
      {"two sectors", "X-P: " + padding + "\r\nX-Read: 0abc\r\n\r\nb\r\n", "1abd",
       "X-P: " + padding + "\r\nX-Read: 1abd\r\n\r\nb\r\n", false},
  };
  // Makes an edit for one value. The inner function holds its own copy, so it does not depend on
  // the argument staying alive.
  auto setRead = [](const std::string& value) {
    return [value](MessageHeaderLines& header) {
      for (std::string& line : header.lines)
        if (IsHeaderNamed(line, "X-Read")) {
          line = "X-Read: " + value + "\r\n";
          return;
        }
      header.lines.push_back("X-Read: " + value + "\r\n");
    };
  };
  // Both ways of rewriting must make the same choice between writing in place and a new file.
  for (bool batched : {true, false})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (batched ? " (batch)" : " (one file)"));
      const std::string path = folder + "/" + storetest::MessageName(1);
      WriteBytes(path, c.before);
      // Taken after the file is written for this case, so only the rewrite can change it.
      const ino_t inode = InodeOf(path);
      if (batched) {
        HeaderRewriteBatch batch;
        EXPECT_EQ(batch.Add(path, setRead(c.value)), HeaderRewrite::Rewritten);
        EXPECT_EQ(ReadBytes(path), c.before);  // nothing before the commit
        EXPECT_EQ(batch.Commit(), 1);
      } else {
        EXPECT_EQ(RewriteMessageHeader(path, setRead(c.value)), HeaderRewrite::Rewritten);
      }
      EXPECT_EQ(ReadBytes(path), c.after);
      // Compared in both directions: a new file where an in-place write is due fails, and so does
      // an in-place write where a new file is due.
      EXPECT_EQ(InodeOf(path) == inode, c.inPlace);
    }
}

// Gives each test the path of a message in a fresh folder; the file itself is not there until the
// test writes it. The replace hook outlives a test, so it is cleared afterwards, or a failure set
// up by one test would reach the next.
class MessageFile : public ::testing::Test {
 protected:
  void SetUp() override { path_ = storetest::FreshFolder("message-file") + "/" + storetest::MessageName(1); }
  void TearDown() override { SetFileReplaceHook(nullptr); }
  std::string path_;
};

// The new line takes the caller's spelling of the name. Only lines that start with the name are
// replaced: the folded line after the first match stays, and so does the same text in the body.
TEST_F(MessageFile, SetHeaderReplacesEveryLineOfThatNameInAnyCase) {
  WriteBytes(path_, "From: a\r\nx-spam: old\r\n folded\r\nTo: b\r\nX-SPAM: again\r\n\r\nBody x-spam: no\r\n");
  EXPECT_EQ(SetMessageHeader(path_.c_str(), "X-Spam", "yes"), 1);
  EXPECT_EQ(ReadBytes(path_),
            "From: a\r\nX-Spam: yes\r\n folded\r\nTo: b\r\nX-Spam: yes\r\n\r\nBody x-spam: no\r\n");
}

TEST_F(MessageFile, SetHeaderAddsTheLineBeforeTheEmptyLine) {
  WriteBytes(path_, "From: a\r\nTo: b\r\n\r\nBody\r\n\r\nmore\r\n");
  SetMessageHeader(path_.c_str(), "X-Score", "5");
  EXPECT_EQ(ReadBytes(path_), "From: a\r\nTo: b\r\nX-Score: 5\r\n\r\nBody\r\n\r\nmore\r\n");
  // A value cannot add lines of its own.
  SetMessageHeader(path_.c_str(), "X-Score", "1\r\nBcc: victim");
  // CR and LF each become a blank, hence the two blanks before "Bcc". The line already there is
  // replaced, not joined by a second one.
  EXPECT_EQ(ReadBytes(path_), "From: a\r\nTo: b\r\nX-Score: 1  Bcc: victim\r\n\r\nBody\r\n\r\nmore\r\n");
}

// "To: " and 2042 characters make 2046, and CR LF brings the line to 2048. An LF read on its own
// looks like an empty line; if it were taken for the header's end, X-Score would be put in too
// early.
TEST_F(MessageFile, TheTailOfALongLineIsNeverTakenForTheHeaderEnd) {
  // 2046 characters and CR LF: the LF comes in a read of its own.
  std::string longLine = "To: " + std::string(2042, 'x') + "\r\n";
  WriteBytes(path_, "From: a\r\n" + longLine + "\r\nBody\r\n");
  SetMessageHeader(path_.c_str(), "X-Score", "5");
  EXPECT_EQ(ReadBytes(path_), "From: a\r\n" + longLine + "X-Score: 5\r\n\r\nBody\r\n");
}

TEST_F(MessageFile, FailuresLeaveTheFileAsItWas) {
  std::string original = "From: a\r\n\r\nBody\r\n";
  WriteBytes(path_, original);
  // The hook fails a stage by returning false. Here the new file cannot be created; the result is
  // still 1, and the failure shows only in the printed text.
  SetFileReplaceHook([](const char* stage, const char*) { return strcmp(stage, "create") != 0; });
  testing::internal::CaptureStdout();
  EXPECT_EQ(SetMessageHeader(path_.c_str(), "X-Score", "5"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: Could not open message file for writing. Error Code: 5\r\n");
  EXPECT_EQ(ReadBytes(path_), original);

  // Now the creation succeeds and a later stage fails, so the original must survive with a
  // replacement already begun.
  SetFileReplaceHook([](const char* stage, const char*) { return strcmp(stage, "written") != 0; });
  testing::internal::CaptureStdout();
  SetMessageHeader(path_.c_str(), "X-Score", "5");
  EXPECT_TRUE(testing::internal::GetCapturedStdout().starts_with("Could not remove original copy of message file."));
  EXPECT_EQ(ReadBytes(path_), original);
  // Without the hook, the missing file is the only cause left for the next error.
  SetFileReplaceHook(nullptr);
  zv::path::removeFile(path_);
  testing::internal::CaptureStdout();
  SetMessageHeader(path_.c_str(), "X-Score", "5");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Could not open message file for input. Error Code: 2\r\n");
}

TEST_F(MessageFile, NoTemporaryFileStaysBehind) {
  WriteBytes(path_, "From: a\r\n\r\nBody\r\n");
  SetFileReplaceHook([](const char* stage, const char*) { return strcmp(stage, "written") != 0; });
  testing::internal::CaptureStdout();
  SetMessageHeader(path_.c_str(), "X-Score", "5");
  // Ends the capture and drops the text; the message is checked in the test above.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(zv::path::list(zv::path::parent(path_), "*").size(), 1u);
}

TEST_F(MessageFile, BodyReadsAsLinesWithLineFeeds) {
  WriteBytes(path_, "From: a\r\nSubject: s\r\n\r\nline one\r\nline two\r\n");
  auto body = std::make_unique<TextBuffer>();
  EXPECT_EQ(ReadMessageBody(path_.c_str(), body.get()), 1);
  EXPECT_STREQ(body->Text, "line one\nline two\n");
  // A missing file also gives 1. The buffer held the body read before, so the empty text shows
  // that it was cleared.
  EXPECT_EQ(ReadMessageBody((path_ + ".none").c_str(), body.get()), 1);
  EXPECT_STREQ(body->Text, "");
  WriteBytes(path_, "From: a\r\n\r\n" + std::string(40000, 'b'));
  ReadMessageBody(path_.c_str(), body.get());
  // The body of 40000 bytes is cut to 32767, with the terminator after them.
  EXPECT_EQ(body->Length, 32767);
  EXPECT_EQ(strlen(body->Text), 32767u);
}

TEST_F(MessageFile, ItemBodyRewriteKeepsTheHeaderAndReadsBackWithOneLeadingLineEnd) {
  std::string folder = zv::path::parent(path_);
  WriteBytes(folder + "/A.CAL", "X-StartTime: 08:30 05 Jan, 2027\r\nSubject: Meet\r\n\r\nold body\r\n");
  // The document owns the element that the item points to, so it has to live as long as the item
  // is used.
  auto document = xml::XmlDocumentRef(LoadEmptyIndex(nullptr));
  xml::XmlNode* element = document->AppendChild(document->DocumentElement(), document->CreateElement("ELEMENT"));
  xml::SetAttribute(element, "ID", "A.CAL");
  StoreItemRecord item{};
  item.Node = element;
  item.Kind = 2;
  snprintf(item.FolderDirectory, sizeof item.FolderDirectory, "%s", folder.c_str());
  // No path is passed: the file is found from the item's folder and the element's ID. The write
  // puts an extra CR LF before the body and turns each LF into CR LF, so reading back gives
  // "\nnew\nbody".
  EXPECT_EQ(WriteItemBody(&item, nullptr, "new\nbody"), 1);
  EXPECT_EQ(ReadBytes(folder + "/A.CAL"), "X-StartTime: 08:30 05 Jan, 2027\r\nSubject: Meet\r\n\r\n\r\nnew\r\nbody");
  auto body = std::make_unique<TextBuffer>();
  ReadMessageBody((folder + "/A.CAL").c_str(), body.get());
  EXPECT_STREQ(body->Text, "\nnew\nbody");

  PropertyMapEntry entry{};
  entry.ValueType = 8;
  entry.StoredType = 8;
  void* value = nullptr;
  int32_t size = 0;
  EXPECT_EQ(GetItemBodyProperty(&item, &entry, "BODY", &value, &size), 2);
  EXPECT_STREQ(static_cast<char*>(value), "\nnew\nbody");
  // Nine characters, counting both line feeds, and the terminator.
  EXPECT_EQ(size, 10);
  // The value is allocated for the caller, who has to release it with free.
  free(value);
}

}  // namespace
}  // namespace zv::store
