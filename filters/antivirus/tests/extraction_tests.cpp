// The attachment walk: part files as exact bytes for multipart, single
// application and plain uuencoded messages, the copy of scan mode 2, and
// the scratch folder's confinement and clean-up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "filters/antivirus/attachment_extraction.h"
#include "filters/antivirus/scratch_folder.h"
#include "filters/antivirus/tests/av_fixture.h"
#include "testsupport/files.h"

namespace {

using namespace zv::antivirus;
using avtest::kConnector;
using avtest::kFilter;
using Parts = std::map<std::string, std::string>;

class Extraction : public avtest::CoreTest {
 protected:
  int extract(const std::string& name, uint32_t scanMode = 0) {
    ExtractionSettings settings = ReadExtractionSettings();
    settings.scanMode = scanMode;
    return ExtractAttachments(settings, kFilter, kConnector, name);
  }
};

// A text part (its Content-Type line ends in a bare LF), base64 written in
// capitals, a part inheriting the encoding before it, a "TEXT/HTML;" part
// whose line ends in CR LF (a text part all the same), hostile attachment
// names, and the part after the closing delimiter.
constexpr const char kMultipart[] =
    "From: a@example.com\r\n"
    "Content-Type: multipart/mixed;\r\n"
    "\tboundary=\"=_XYZ\"\r\n"
    "\r\n"
    "preamble\r\n"
    "--=_XYZ\r\n"
    "Content-Type: text/plain;\n"
    "\r\n"
    "Hello\r\n"
    "--=_xyz\r\n"
    "Content-Type: application/octet-stream; name=\"../../evil.exe\"\r\n"
    "Content-Transfer-Encoding: BASE64\r\n"
    "Content-Disposition: attachment; filename=\"../../../tmp/evil.exe\"\r\n"
    "\r\n"
    "SGVsbG8sIHdvcmxk\r\n"
    "--=_XYZ\r\n"
    "Content-Type: application/x-other; name=\"/etc/passwd\"\r\n"
    "\r\n"
    "QUJD\r\n"
    "REVG\r\n"
    "--=_XYZ\r\n"
    "Content-Type: TEXT/HTML;\r\n"
    "\r\n"
    "<p>Hi</p>\r\n"
    "--=_XYZ\r\n"
    "Content-Type: application/x-notes;\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "a=3Db=\r\n"
    "c\r\n"
    "--=_XYZ--\r\n"
    "epilogue\r\n";

TEST_F(Extraction, MultipartPartsAsExactBytes) {
  queue("M1.MAI", kMultipart);
  EXPECT_EQ(extract("M1.MAI"), 6);
  EXPECT_EQ(partFiles("M1.MAI"), (Parts{{"2.ATT", "Hello, world"}, {"3.ATT", "ABCDEF"}, {"5.ATT", "a=bc\r\n"},
                                        {"6.ATT", ""}}));
  // Nothing but numbered part files, all inside the message's folder.
  EXPECT_EQ(testsupport::ListBelow(scratch()),
            (std::vector<std::string>{"M1.MAI", "M1.MAI/2.ATT", "M1.MAI/3.ATT", "M1.MAI/5.ATT", "M1.MAI/6.ATT"}));
}

TEST_F(Extraction, OtherMessageShapes) {
  std::string longLine;
  for (int i = 0; i < 1000; ++i) longLine += "QUFB";
  struct Case {
    const char* name;
    std::string message;
    int count;
    Parts parts;
  };
  const Case cases[] = {
      {"APP.MAI",
       "Content-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n" + longLine + "\r\nSGVsbG8=\r\n",
       1, Parts{{"1.ATT", std::string(3000, 'A') + "Hello"}}},
      {"APPQP.MAI", "Content-Type:application/octet-stream\nContent-Transfer-Encoding:Quoted-Printable\n\nx=3D1=\ny\n",
       1, Parts{{"1.ATT", "x=1y\r\n"}}},
      // Refused begin lines: mode 0, no file name; a hostile name is only a name.
      {"UU.MAI",
       "Subject: files\r\n\r\nSee below\r\nbegin 644 cat.txt\r\n#0V%T\r\n`\r\nend\r\n"
       "begin 0 zero.txt\r\n#0V%T\r\nend\r\nbegin 644\r\n#0V%T\r\nend\r\n"
       "BEGIN 600 ../../../tmp/evil\r\n%:&5L;&\\`\r\n`\r\nend\r\n",
       2, Parts{{"1.ATT", "Cat"}, {"2.ATT", "hello"}}},
      // An x-uuencode part and a nested message copied whole; LF line ends
      // and an unquoted boundary.
      {"NEST.MAI",
       "Content-Type: multipart/mixed; boundary=outer\n\n--outer\n"
       "Content-Type: application/octet-stream\nContent-Transfer-Encoding: x-uuencode\n\n"
       "begin 644 a.bin\n#0V%T\n`\nend\n--outer\n"
       "Content-Type: message/rfc822\nContent-Transfer-Encoding: 8bit\n\n"
       "Content-Type: multipart/mixed; boundary=\"inner\"\n\n--inner\nContent-Type: application/zip\n"
       "Content-Transfer-Encoding: base64\n\nUEsDBA==\n--inner--\n--outer--\n",
       3,
       Parts{{"1.ATT", "Cat"},
             {"2.ATT",
              "Content-Type: multipart/mixed; boundary=\"inner\"\n\n--inner\nContent-Type: application/zip\n"
              "Content-Transfer-Encoding: base64\n\nUEsDBA==\n--inner--\n"},
             {"3.ATT", ""}}},
      // Without a boundary nothing is a marker.
      {"NOB.MAI", "Content-Type: multipart/mixed\r\n\r\n--x\r\nbody\r\n", 0, Parts{}},
      {"PLAIN.MAI", "Subject: hi\r\n\r\nJust text\r\n", 0, Parts{}},
  };
  for (const Case& c : cases) {
    queue(c.name, c.message);
    EXPECT_EQ(extract(c.name), c.count) << c.name;
    EXPECT_EQ(partFiles(c.name), c.parts) << c.name;
  }
}

TEST_F(Extraction, ScanModeTwoCopiesTheMessageAsPartZero) {
  queue("M2.MAI", kMultipart);
  EXPECT_EQ(extract("M2.MAI", 2), 6);
  EXPECT_EQ(testsupport::ReadBytes(partPath("M2.MAI", 0)), kMultipart);
  EXPECT_EQ(partFiles("M2.MAI").size(), 5u);
}

TEST_F(Extraction, MissingMessageAndHostileNamesWriteNothingOutside) {
  EXPECT_EQ(extract("ABSENT.MAI"), 0);
  testsupport::WriteBytes(home() + "/queues/" + kConnector + "/Inbound/evil.MAI", kMultipart);
  for (const char* name : {"../evil.MAI", "a/b.MAI", "..", ""}) EXPECT_EQ(extract(name), 0) << name;
  queue("M1.MAI", kMultipart);
  EXPECT_EQ(ExtractAttachments(ReadExtractionSettings(), kFilter, "../SMTP/Inbound", "M1.MAI"), 0);
  // The folders of the refused messages stay empty.
  EXPECT_EQ(testsupport::ListBelow(scratch()), (std::vector<std::string>{"ABSENT.MAI", "M1.MAI"}));
  EXPECT_FALSE(testsupport::Exists(home() + "/2.ATT"));
  EXPECT_FALSE(testsupport::Exists(home() + "/queues/" + kConnector + "/Inbound/2.ATT"));
}

TEST_F(Extraction, ScratchFolderIsOwnerOnlyNeverALinkAndRemovedWhole) {
  testsupport::ScopedUmask looseMask(022);
  queue("M3.MAI", kMultipart);
  ASSERT_EQ(extract("M3.MAI"), 6);
  struct stat info {};
  ASSERT_EQ(stat(scratchFolder("M3.MAI").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(partPath("M3.MAI", 2).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(RemoveScratchFolder(ScratchFolderPath(scratch(), "M3.MAI")));
  EXPECT_FALSE(testsupport::Exists(scratchFolder("M3.MAI")));
  EXPECT_FALSE(RemoveScratchFolder(ScratchFolderPath(scratch(), "M3.MAI")));

  // A link planted as the message's folder or as a part file is not written through.
  const std::string outside = testsupport::FreshFolder(home() + "/outside");
  testsupport::WriteBytes(outside + "/2.ATT", "keep");
  queue("M4.MAI", kMultipart);
  ASSERT_EQ(symlink(outside.c_str(), scratchFolder("M4.MAI").c_str()), 0);
  EXPECT_EQ(extract("M4.MAI"), 6);
  testsupport::MakeFolder(scratchFolder("M5.MAI"));
  ASSERT_EQ(symlink((outside + "/2.ATT").c_str(), partPath("M5.MAI", 2).c_str()), 0);
  queue("M5.MAI", kMultipart);
  extract("M5.MAI");
  EXPECT_EQ(testsupport::ListBelow(outside), std::vector<std::string>{"2.ATT"});
  EXPECT_EQ(testsupport::ReadBytes(outside + "/2.ATT"), "keep");
  EXPECT_TRUE(RemoveScratchFolder(ScratchFolderPath(scratch(), "M5.MAI")));
  EXPECT_EQ(testsupport::ReadBytes(outside + "/2.ATT"), "keep");
}

}  // namespace
